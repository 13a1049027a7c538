/*
 * Checks that drawing the key help first clears the screen, then fills rows 23 and 24 and leaves
 * row 25 blank, so nothing has scrolled up.
 */
#include "screens/key_help.h"

#include <gtest/gtest.h>

#include "screens/program.h"
#include "support/screen_dump.h"
#include "support/scripted_console.h"

namespace kestravo {
namespace {

TEST(KeyHelp, DrawsBothLinesWithoutScrolling) {
  test::ScriptedConsole console;
  Program program{console};
  TextScreen& screen = program.tui.screen;
  // Text left on row 5 must be gone afterwards.
  screen.Locate(5, 5);
  screen.Print("left over");
  ShowKeyHelp(program);
  EXPECT_EQ(test::ScreenRows(screen, 22, 25),
            std::string(80, ' ') + "\n" +
                " [HOME=1st Entry] [UP ARROW = Up 1 Line] [PGUP = Up 1 Page] [ENTER=Select "
                "Item] \n"
                " [END=Last Entry] [DN ARROW=Down 1 Line] [PGDN=Down 1 Page] [ESC=Exit "
                "Kestravo] \n" +
                std::string(80, ' '));
  EXPECT_EQ(screen.RowText(5), std::string(80, ' '));
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x70, 'H'}};
  // Columns 1 and 80 keep attribute 0x07: 1 + 78 + 1 = 80 cells.
  const std::string helpRow = "." + std::string(78, 'H') + ".";
  EXPECT_EQ(test::AttrRows(screen, legend, 23, 25),
            helpRow + "\n" + helpRow + "\n" + std::string(80, '.'));
  EXPECT_EQ(screen.CurrentAttr(), 0x07);
}

}  // namespace
}  // namespace kestravo
