#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

// The one way out: the port released with DTR left raised (or, when a
// call is up and a hand-off follows, left open for it), colours 7 on 0, the
// screen cleared. The dispatch loop then ends and main restores the
// terminal, or hands the call over.
Screen ExitProgram(Program& program);

}  // namespace kestravo
