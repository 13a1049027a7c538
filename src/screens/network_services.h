// The network's own services: one chosen from STARLINK.MNU, the network's
// dialogue walked through on the user's behalf up to "ON LINE", the line
// switched to 8 data bits, and the Galaxy service's login answered.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

// Ends in ExitProgram (the dialogue done, or Esc), in ResetDialMenu (the
// service was not available), or back at the dial menu with nothing changed
// when STARLINK.MNU cannot be read or lists nothing. A line that cannot be
// opened again with 8 data bits ends the program with a message.
Screen NetworkServices(Program& program);

}  // namespace kestravo
