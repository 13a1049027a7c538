// Stand-in for the dial menu until it is built: it says so and leaves on any
// key through the common exit.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestravo {

Screen DialMenuPlaceholder(Program& program);

}  // namespace kestravo
