// How the program ends when the line will not open, at start-up and when a
// network service's line is opened again.
#pragma once

#include <string_view>

#include "serial/comm.h"
#include "ui/tui.h"

namespace kestravo {

// Prints `headline` at the cursor, on a line of its own, and shows the
// screen; then, once the terminal is back, prints it again with the line's
// own account of why it would not open and what mends it, and ends the
// program (status 1).
[[noreturn]] void EndOnOpenFailure(Tui& tui, const Comm& comm, std::string_view headline);

}  // namespace kestravo
