/*
 * Draws the title screen into the program's in-memory text screen and compares its characters,
 * colours, centring and final state with fixed expectations. TitleRun does the shared work in its
 * constructor, so the screen is complete before a test body looks at it. Whole-screen comparisons
 * go through ShadowsMarked, which turns the cells into the same UTF-8 text as the dump, while the
 * colour tests read the attributes directly. The last test queues its own keys and therefore does
 * without TitleRun.
 */
#include "screens/title_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/program.h"
#include "support/screen_dump.h"
#include "support/scripted_console.h"

namespace kestravo {
namespace {

using test::ScriptedConsole;

// The whole title screen, in maintenance mode, as the user sees it.
constexpr const char* kTitleText =
    R"(                                                                                
                                                                                
██     ██  ████████  ████████  ████████  ████████  ████████  ██    ██  ████████ 
██    ██▓  ██▓▓▓▓▓▓  ██▓▓▓▓▓▓  ▓▓▓██▓▓▓  ██▓▓▓▓██  ██▓▓▓▓██  ██    ██  ██▓▓▓▓██ 
██    ██   ██        ██           ██     ██    ██  ██    ██  ██    ██  ██    ██ 
██    ██   ██        ██           ██     ██    ██  ██    ██  ██    ██  ██    ██ 
███████    ██████    ████████     ██     ██████▓▓  ████████  ██    ██  ██    ██ 
██▓▓▓▓██   ██▓▓▓▓    ▓▓▓▓▓▓██     ██     ██▓▓▓▓██  ██▓▓▓▓██  ▓██  ██▓  ██    ██ 
██    ██   ██              ██     ██     ██    ██  ██    ██   ██  ██   ██    ██ 
██    ██   ██              ██     ██     ██    ██  ██    ██   ██  ██   ██    ██ 
██     ██  ████████  ████████     ██     ██    ██  ██    ██    ████    ████████ 
▓▓     ▓▓  ▓▓▓▓▓▓▓▓  ▓▓▓▓▓▓▓▓     ▓▓     ▓▓    ▓▓  ▓▓    ▓▓    ▓▓▓▓    ▓▓▓▓▓▓▓▓ 
                                                                                
                                 Version 1.4                                    
                                                                                
                A dialing directory for the Starlink network                    
             Mark up to twenty boards and it dials them in turn                 
                                                                                
                            Maintenance Facility                                
                                                                                
                                                                                
                         < HIT ANY KEY TO CONTINUE >                            
                                                                                
                                                                                
                                                                                )";

// Shadow cells are full blocks like the banner's; the dump above shows them
// as ▓ so the two can be told apart, from their colour.
std::string ShadowsMarked(const TextScreen& screen) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell cell = screen.CellAt(r, c);
      // 219 is the full block of code page 437. Banner and shadow cells share it, and only the
      // attribute 0x02 tells a shadow from the bright green 0x0A of the banner.
      if (cell.ch == 219 && cell.attr == 0x02)
        out += "▓";
      else if (cell.ch == 219)
        out += "█";
      else
        out += static_cast<char>(cell.ch);
    }
    // The dump has no line break after its last row, so none is added here either.
    if (r != kScreenRows) out += '\n';
  }
  return out;
}

// The order of the members matters, since program is constructed from console.
struct TitleRun {
  ScriptedConsole console;
  Program program{console};
  explicit TitleRun(int16_t mode) {
    // The mode has to be set before ShowTitle, which decides by it whether row 19 gets its text.
    program.ModeFlag = mode;
    // Queued ahead because ShowTitle waits for a key. A function key shows that the wait is not
    // limited to printable characters.
    console.Key(test::keys::F(1));
    ShowTitle(program);
  }
};

TEST(TitleScreen, MaintenanceModeShowsEveryLine) {
  TitleRun run(kMaintenanceMode);
  EXPECT_EQ(ShadowsMarked(run.program.tui.screen), kTitleText);
}

TEST(TitleScreen, DialerModeLeavesRow19Empty) {
  TitleRun run(kDialerMode);
  EXPECT_EQ(run.program.tui.screen.RowText(19), std::string(80, ' '));
  std::string expected = kTitleText;
  const std::string mode = "Maintenance Facility";
  // The phrase is replaced by as many blanks, so the other columns of the row stay where they are.
  expected.replace(expected.find(mode), mode.size(), std::string(mode.size(), ' '));
  EXPECT_EQ(ShadowsMarked(run.program.tui.screen), expected);
}

TEST(TitleScreen, ColoursOfEachLine) {
  TitleRun run(kMaintenanceMode);
  // AttrRows gives one letter for each attribute, so a run of colour can be compared as a string.
  // In 0x8E the top bit is the blink bit and 0x0E is yellow.
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x0A, 'G'}, {0x02, 'g'}, {0x0F, 'W'},
                                          {0x0D, 'M'}, {0x0B, 'C'}, {0x0C, 'R'}, {0x8E, 'Y'}};
  const TextScreen& s = run.program.tui.screen;
  EXPECT_EQ(s.AttrAt(3, 1), 0x0A);
  EXPECT_EQ(s.AttrAt(12, 1), 0x02);
  EXPECT_EQ(s.AttrAt(7, 48), 0x02);  // the R's cut corner
  EXPECT_EQ(s.AttrAt(7, 47), 0x0A);
  // Columns count from 1 and substr from 0: the eleven characters start in column 34, which is
  // index 33.
  EXPECT_EQ(test::AttrRows(s, legend, 14, 14).substr(33, 11), "WWWWWWWWWWW");
  EXPECT_EQ(s.AttrAt(16, 17), 0x0D);
  EXPECT_EQ(s.AttrAt(17, 15), 0x0B);
  EXPECT_EQ(test::AttrRows(s, legend, 19, 19).substr(28, 20), std::string(20, 'R'));
  // The text is 27 characters long from column 26. The "<" and the blank after it are white, the
  // 23 characters of the words and the blank after them are yellow, and the ">" is white.
  EXPECT_EQ(test::AttrRows(s, legend, 22, 22).substr(25, 27), "WW" + std::string(24, 'Y') + "W");
}

TEST(TitleScreen, LinesAreCentredOnOneAxis) {
  TitleRun run(kMaintenanceMode);
  const TextScreen& s = run.program.tui.screen;
  struct Line {
    int row;
    std::string text;
  };
  for (const Line& line : {Line{14, "Version 1.4"}, Line{19, "Maintenance Facility"},
                           Line{22, "< HIT ANY KEY TO CONTINUE >"},
                           Line{16, "A dialing directory for the Starlink network"},
                           Line{17, "Mark up to twenty boards and it dials them in turn"}}) {
    SCOPED_TRACE(line.text);
    // Half the length is rounded down: "Version 1.4" has 11 characters and starts in column 39 - 5
    // = 34, "Maintenance Facility" has 20 and starts in column 29.
    const int start = 39 - static_cast<int>(line.text.size()) / 2;
    EXPECT_EQ(s.RowText(line.row).substr(start - 1, line.text.size()), line.text);
  }
}

TEST(TitleScreen, AnyKeyIsConsumedAndTheColoursAreLeftBrightWhite) {
  TitleRun run(kDialerMode);
  EXPECT_EQ(run.console.KeysLeft(), 0u);
  EXPECT_EQ(run.console.Starved(), 0);
  EXPECT_EQ(run.program.tui.screen.CurrentAttr(), 0x0F);
  // One row below the key prompt, which stands on row 22.
  EXPECT_EQ(run.program.tui.screen.CursorRow(), 23);
}

TEST(TitleScreen, AKeyTypedBeforeTheScreenEndsTheWait) {
  // Built by hand, because TitleRun would put a key of its own in front of these two.
  ScriptedConsole console;
  Program program{console};
  console.Type("x").Type("y");
  ShowTitle(program);
  EXPECT_EQ(console.KeysLeft(), 1u);  // only the first key was taken
}

}  // namespace
}  // namespace kestravo
