// The dial sequence: the marked entries dialed in rotation through their
// outdial ports until one answers.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestravo {

// The steps of one attempt and of the way to the next. The sequence moves
// between them as values in its own loop; none calls another, so a sequence
// that runs for days keeps the stack as it found it.
enum class DialState {
  LoggingIn,        // the outdial login for the next slot
  DialingEntry,     // the dial command, on a port that is logged in
  AwaitingResult,   // the line shown until a connection or a failure word
  CallFailed,       // the slots of this attempt and the next worked out
  AwaitingPrompt,   // until the outdial prompt or the network's login prompt
  AtOutdialPrompt,  // log out, redial, or dial the next entry on this port
  AtLoginPrompt,    // the next slot, after the last one the first
  LoginRefused,     // the network asked for the login again: said, and back to the menu
  Connected,        // the program ends with the line up
};

// Runs from LoggingIn with the queue at position 0. Ends in ExitProgram (a
// connection, or Esc in any wait) or in ResetDialMenu: after F1, or when the
// network refused the login, which is then not tried again at other boards.
Screen DialSequence(Program& program);

}  // namespace kestravo
