#include "screens/exit_program.h"

namespace kestravo {

Screen ExitProgram(Program& program) {
  // Files are opened and closed within the routines that use them, so none
  // is open here. The port keeps DTR raised so that a call stays up for the
  // terminal program the user starts next.
  program.comm.CommCloseKeepLine();
  TextScreen& screen = program.tui.screen;
  screen.SetColor(7, 0);
  screen.Clear();
  program.tui.Show();
  return Screen::Exit;
}

}  // namespace kestravo
