#include "screens/key_help.h"

#include "screens/program.h"

namespace kestravo {

void ShowKeyHelp(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(kLightGray, kBlack);
  screen.Clear();
  screen.SetColor(kBlack, kLightGray);
  // Both lines fill columns 2 to 79, so neither print reaches the last
  // column and scrolls the screen.
  screen.Locate(23, 2);
  screen.Print("[HOME=1st Entry] [UP ARROW = Up 1 Line] [PGUP = Up 1 Page] [ENTER=Select Item]");
  screen.Locate(24, 2);
  screen.Print("[END=Last Entry] [DN ARROW=Down 1 Line] [PGDN=Down 1 Page] [ESC=Exit Kestravo]");
  screen.SetColor(kLightGray, kBlack);
}

}  // namespace kestravo
