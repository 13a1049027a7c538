#include "screens/exit_program.h"

#include "screens/program.h"

namespace kestravo {

Screen ExitProgram(Program& program) {
  // A line that has gone holds no call.
  if (program.comm.LineGone()) program.call.up = false;
  // Files are opened and closed within the routines that use them, so none
  // is open here. The port keeps DTR raised so that a call stays up for the
  // terminal program the user starts next; with a hand-off to follow, the
  // line stays open for it.
  if (!(program.handOff && program.call.up)) program.comm.CommCloseKeepLine();
  TextScreen& screen = program.tui.screen;
  screen.SetColor(kLightGray, kBlack);
  screen.Clear();
  program.tui.Show();
  return Screen::Exit;
}

}  // namespace kestravo
