#include "screens/dial_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::kListBar;
using test::kListNormal;
using test::Record;
using test::RowSlice;

constexpr uint8_t kDoubleVertical = 186;  // ║

// A display line as the directory builds it: name and city padded to 25,
// the port text (a blank and the digits) after them.
std::string ListLine(const std::string& name, const std::string& city, const std::string& port) {
  std::string line = name;
  line.resize(25, ' ');
  line += " " + city;
  line.resize(51, ' ');
  return line + " " + port;
}

class DialMenuTest : public test::ScreenRunner {
 protected:
  // A program as start-up leaves it, with the line open.
  void Fresh() override {
    ScreenRunner::Fresh();
    session().OpenLine();
  }

  // KESTRAVO.DAT with n boards named Board 01, Board 02, ..., loaded.
  void Boards(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) {
      const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
      bytes += Record("Board " + number, 5550000 + i, "CITY " + number, 100 + i);
    }
    test::WriteFile("KESTRAVO.DAT", bytes);
    LoadDirectory(program().directory);
  }

  // Shows the menu once with these keys; the screen it hands to.
  Screen Once(std::initializer_list<std::string> steps) { return RunOnce(DialMenu, steps); }

  // The screen as it was when the last key was read.
  const ScreenImage& LastSeen() { return Seen().back().image; }

  // The row of the menu window's bottom border.
  int MenuBottom(const ScreenImage& image) { return test::ListBottomRow(image, 11); }
  // The visible line (from 1) that carries the bar.
  int BarLine(const ScreenImage& image) { return test::ListBarLine(image, 13); }
  // Visible line i's text, trailing blanks removed.
  std::string MenuLine(const ScreenImage& image, int i) {
    return test::ListLineText(image, i, 13, 60);
  }
};

TEST_F(DialMenuTest, HeightAndCommandLinesFollowTheEntryCount) {
  struct Case {
    int entries;
    int bottom;       // row of the bottom border: the height
    int lastVisible;  // the entry or command line on the last visible line
  };
  // Up to 17 entries every line shows; from 18 on the window is 22 rows high
  // and scrolls, never reaching the key help on rows 23 and 24.
  const std::vector<Case> cases = {{0, 5, 3}, {1, 6, 4}, {17, 22, 20}, {18, 22, 20}, {40, 22, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries");
    Fresh();
    Boards(c.entries);
    EXPECT_EQ(Once({kEsc}), Screen::ExitProgram);
    const ScreenImage& shown = LastSeen();
    EXPECT_EQ(MenuBottom(shown), c.bottom);
    const DirectoryTables& d = program().directory;
    EXPECT_EQ(d.DisplayLines[c.entries + 1], "SORT DATABASE");
    EXPECT_EQ(d.DisplayLines[c.entries + 2], "STARLINK MENU SERVICE");
    EXPECT_EQ(d.DisplayLines[c.entries + 3], "BEGIN DIALING");
    EXPECT_EQ(MenuLine(shown, c.bottom - 2), d.DisplayLines[c.lastVisible]);
    EXPECT_EQ(BarLine(shown), 1);
  }
  // With more lines than fit, End brings the command lines into view.
  Fresh();
  Boards(18);
  Once({kEnd, kEsc});
  EXPECT_EQ(MenuLine(LastSeen(), 20), "BEGIN DIALING");
  EXPECT_EQ(MenuLine(LastSeen(), 17), ListLine("Board 18", "CITY 18", " 118"));
}

// The menu with three boards, the bar on the first.
constexpr const char* kMenuRows =
    R"(          ╔═════════════════════════════════════════════════════════════╗       
          ║ Board 01                  CITY 01                    101    ║       
          ║ Board 02                  CITY 02                    102    ║       
          ║ Board 03                  CITY 03                    103    ║       
          ║ SORT DATABASE                                               ║       
          ║ STARLINK MENU SERVICE                                       ║       
          ║ BEGIN DIALING                                               ║       
          ╚═════════════════════════════════════════════════════════════╝       
                                                                                )";
constexpr const char* kMenuAttrs =
    R"(..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL.......
..........LBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
..........LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs......
...........sssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss......)";

TEST_F(DialMenuTest, GoldenMenu) {
  Boards(3);
  Once({kEsc});
  const TextScreen shown = test::ScreenOf(LastSeen());
  EXPECT_EQ(test::ScreenRows(shown, 1, 9), kMenuRows);
  const std::map<uint8_t, char> legend = {
      {0x07, '.'}, {kListNormal, 'L'}, {kListBar, 'B'}, {0x88, 's'}};
  EXPECT_EQ(test::AttrRows(shown, legend, 1, 9), kMenuAttrs);
}

TEST_F(DialMenuTest, MarkingQueuesTheEntryMarksItsLineAndReopensOnIt) {
  Boards(3);
  // Entry 2, twice: two marks and two slots, so it is dialed twice a round.
  EXPECT_EQ(Once({kDown, kEnter}), Screen::DialMenu);
  EXPECT_EQ(Once({kEnter}), Screen::DialMenu);
  const DirectoryTables& d = program().directory;
  EXPECT_EQ(d.DisplayLines[2], ListLine("Board 02", "CITY 02", " 102") + " * *");
  EXPECT_EQ(d.DisplayLines[1], ListLine("Board 01", "CITY 01", " 101"));
  const DialQueue& q = program().queue;
  EXPECT_EQ(q.Length, 2);
  EXPECT_EQ(q.entries[1], 2);
  EXPECT_EQ(q.entries[2], 2);
  EXPECT_EQ(q.Position, 0);
  // Each showing opened with the bar on the entry marked last.
  ASSERT_EQ(Seen().size(), 3u);
  EXPECT_EQ(BarLine(Seen()[2].image), 2);
  EXPECT_EQ(MenuLine(Seen()[2].image, 2), ListLine("Board 02", "CITY 02", " 102 *"));

  // Entry 3 goes after them.
  EXPECT_EQ(Once({kDown, kEnter}), Screen::DialMenu);
  EXPECT_EQ(q.Length, 3);
  EXPECT_EQ(q.entries[3], 3);
  EXPECT_EQ(program().dialMenuChoice, 3);
}

TEST_F(DialMenuTest, TheTwentiethMarkStartsDialing) {
  Boards(25);
  for (int i = 1; i <= 19; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Once({kDown, kEnter}), Screen::DialMenu);
  }
  EXPECT_EQ(program().queue.Length, 19);
  EXPECT_EQ(Once({kDown, kEnter}), Screen::DialSequence);
  EXPECT_EQ(program().queue.Length, 20);
  EXPECT_EQ(program().queue.entries[20], 21);  // the bar began on entry 1
  EXPECT_EQ(program().directory.DisplayLines[21], ListLine("Board 21", "CITY 21", " 121 *"));
}

TEST_F(DialMenuTest, CommandLinesHandOnAndEscLeavesTheProgram) {
  Boards(2);
  EXPECT_EQ(Once({kDown, kDown, kEnter}), Screen::SortMenu);
  EXPECT_EQ(Once({kDown, kEnter}), Screen::NetworkServices);
  EXPECT_EQ(Once({kEsc}), Screen::ExitProgram);
  EXPECT_EQ(program().dialMenuChoice, 0);
  // A mark, then "BEGIN DIALING": the dial sequence.
  Once({kEnter});
  EXPECT_EQ(Once({kEnd, kEnter}), Screen::DialSequence);
  EXPECT_EQ(program().queue.Length, 1);
}

// Rows 1 to 6 while "No entries have been Marked!" waits: the menu's own
// list has removed its window; the notice's list stands over the red window
// of blanks and its shadow, and the title sits in the red window's bottom
// border.
constexpr const char* kEmptyQueueRows =
    R"(                                            ╔══════════════════════════════╗    
                                            ║ No entries have been Marked! ║    
                                            ╚══════════════════════════════╝    
                                                                                
                                                 Hit enter to continue          
                                                                                )";
constexpr const char* kEmptyQueueAttrs =
    R"(............................................LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL....
............................................LBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBLs...
............................................LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLs...
............................................Rssssssssssssssssssssssssssssssss...
............................................RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRs.....
.............................................ssssssssssssssssssssssssssssss.....)";

TEST_F(DialMenuTest, BeginDialingWithNothingMarkedBeepsAndSaysSo) {
  Boards(1);
  const DirectoryTables before = program().directory;
  const int bells = program().tui.screen.BellCount();
  EXPECT_EQ(Once({kEnd, kEnter, kEnter}), Screen::DialMenu);
  EXPECT_EQ(program().tui.screen.BellCount(), bells + 1);
  const TextScreen message = test::ScreenOf(LastSeen());
  EXPECT_EQ(test::ScreenRows(message, 1, 6), kEmptyQueueRows);
  const std::map<uint8_t, char> legend = {
      {0x07, '.'}, {kListNormal, 'L'}, {kListBar, 'B'}, {0x88, 's'}, {0x4F, 'R'}};
  EXPECT_EQ(test::AttrRows(message, legend, 1, 6), kEmptyQueueAttrs);
  // The message is gone and the menu reopens on "BEGIN DIALING".
  EXPECT_EQ(program().dialMenuChoice, 4);
  EXPECT_EQ(Once({kEsc}), Screen::ExitProgram);
  EXPECT_EQ(BarLine(LastSeen()), 4);
  EXPECT_EQ(program().queue.Length, 0);
  EXPECT_EQ(program().directory.BbsNames, before.BbsNames);
}

TEST_F(DialMenuTest, ALineMarkedOftenIsCutAtTheBorder) {
  test::WriteFile("KESTRAVO.DAT",
                  Record("A name of twenty-five chr", 5550001, "A CITY OF TWENTY-FIVE CHR", 12345));
  LoadDirectory(program().directory);
  ASSERT_EQ(program().directory.DisplayLines[1].size(), 58u);
  Once({kEnter});
  Once({kEnter});
  Once({kEnter});
  Once({kEsc});
  const std::string marked = program().directory.DisplayLines[1];
  ASSERT_EQ(marked.size(), 64u);
  const ScreenImage& shown = LastSeen();
  EXPECT_EQ(RowSlice(shown, 2, 13, 60), marked.substr(0, 60));
  EXPECT_EQ(shown.At(2, 73).ch, kDoubleVertical);
  EXPECT_EQ(shown.At(2, 73).attr, kListNormal);
  EXPECT_EQ(shown.At(2, 74).attr, 0x88);  // the shadow, not the line
}

TEST_F(DialMenuTest, ResetEmptiesTheQueueAndReadsTheDirectoryAgain) {
  test::WriteFile("KESTRAVO.DAT",
                  Record("Zulu", 5550001, "ZURICH", 9) + Record("Alpha", 5550002, "ATHENS", 1));
  LoadDirectory(program().directory);
  Once({kEnter});
  Once({kDown, kEnter});
  // A sort for this run only; then the dial sequence was aborted.
  program().directory.BbsNames[1].swap(program().directory.BbsNames[2]);
  program().AbortRequested = 1;
  program().queue.Position = 2;

  EXPECT_EQ(ResetDialMenu(program()), Screen::DialMenu);
  const DialQueue& q = program().queue;
  EXPECT_EQ(q.Length, 0);
  EXPECT_EQ(q.Position, 0);
  EXPECT_EQ(q.entries[1], 0);
  EXPECT_EQ(q.entries[2], 0);
  EXPECT_EQ(program().AbortRequested, 0);
  const DirectoryTables& d = program().directory;
  EXPECT_EQ(d.BbsNames[1].substr(0, 4), "Zulu");
  EXPECT_EQ(d.DisplayLines[1], ListLine("Zulu", "ZURICH", " 9"));
  EXPECT_EQ(d.DisplayLines[2].find('*'), std::string::npos);
  EXPECT_EQ(RowSlice(program().tui.screen.Image(), 24, 2, 16), "[END=Last Entry]");
  // The selection is kept: the menu reopens where the user was.
  EXPECT_EQ(program().dialMenuChoice, 2);
  Once({kEsc});
  EXPECT_EQ(BarLine(LastSeen()), 2);
}

}  // namespace
}  // namespace kestravo
