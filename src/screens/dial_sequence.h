// The dial sequence: the marked entries dialed in rotation through their
// outdial ports until one answers.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

// Runs from the first login with the queue at position 0. Ends in ExitProgram (a
// connection, or Esc in any wait) or in ResetDialMenu: after F1, or when the
// network refused the login, which is then not tried again at other boards.
Screen DialSequence(Program& program);

}  // namespace kestravo
