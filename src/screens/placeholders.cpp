#include "screens/placeholders.h"

namespace kestravo {

Screen DialMenuPlaceholder(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(15, 0);
  screen.Locate(10, 22);
  screen.Print("The dial menu is not available yet.");
  screen.Locate(12, 22);
  screen.Print("Press any key to leave Kestravo.");
  program.tui.WaitKey();
  return Screen::ExitProgram;
}

}  // namespace kestravo
