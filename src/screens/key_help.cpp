#include "screens/key_help.h"

#include "screens/program.h"

namespace kestravo {

void ShowKeyHelp(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(7, 0);
  screen.Clear();
  screen.SetColor(0, 7);
  // Both lines fill columns 2 to 79, so neither print reaches the last
  // column and scrolls the screen.
  screen.Locate(23, 2);
  screen.Print("[HOME=1st Entry] [UP ARROW = Up 1 Line] [PGUP = Up 1 Page] [ENTER=Select Item]");
  screen.Locate(24, 2);
  screen.Print("[END=Last Entry] [DN ARROW=Down 1 Line] [PGDN=Down 1 Page] [ESC=Exit Kestravo]");
  screen.SetColor(7, 0);
}

}  // namespace kestravo
