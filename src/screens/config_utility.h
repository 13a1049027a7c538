// The form in which the seven configuration values are entered, confirmed
// and written.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

// Continues at StartUp in DialerMode (so the new file is read again at once)
// and at the maintenance list otherwise. Esc leaves without writing: to the
// maintenance list, or in DialerMode, which comes here only without a usable
// KESTRAVO.CFG, out of the program with a message that says so (status 1).
Screen ConfigurationUtility(Program& program);

}  // namespace kestravo
