/*
 * Plays scripted keys to a pick list and compares the screen recorded as each key was read with
 * positions worked out by hand. RunList queues a ListCall's keys, calls POPLIST and packs screens,
 * write-backs and counters into a ListRun; ReadPosition then turns a screen into the first item
 * shown and the line of the bar. A screen is recorded before its key acts, so the first one is the
 * list as it opened and the last key shows only in the results. The golden tests compare text and
 * attributes cell for cell.
 */
#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_console.h"
#include "support/screen_dump.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::KeySnapshot;
using test::RecordingConsole;
using test::RowSlice;
using test::RunOf;

constexpr uint8_t kNormal = 0x1F;
constexpr uint8_t kHighlight = 0x4E;
constexpr uint8_t kPointerAttr = 0x1C;

// The slots are positional: the normal colour is word 0, the bar's word 1, the frame code word 3,
// the pointer's colour word 5 and the shadow code word 6. PointerOnlyWithFrameCodeZero reads word
// 3 back, so a change of order here has to be made there too.
PickListSettings Settings(int frame, int shadow = 2) {
  PickListSettings s;
  s.words = {kNormal,
             kHighlight,
             0,
             static_cast<int16_t>(frame),
             0,
             kPointerAttr,
             static_cast<int16_t>(shadow),
             0};
  return s;
}

// Title and items "Item 1" to "Item n"; the table's bound is n.
std::vector<std::string> Items(int n, std::string title = " LIST ") {
  // Slot 0 takes the title, so an item's number is also its index and the table holds n + 1
  // strings. ReadPosition relies on both the numbering and the "Item " prefix.
  std::vector<std::string> table{std::move(title)};
  for (int i = 1; i <= n; ++i) table.push_back("Item " + std::to_string(i));
  return table;
}

// The tests fill this by position as table, count, visible, selection, keys and leave the rest at
// the defaults, so new fields belong at the end.
struct ListCall {
  std::vector<std::string> table;
  int count = 0;
  int visible = 0;  // R; the height is R + 2
  int selection = 0;
  std::vector<PcKey> keys;
  PickListSettings settings = Settings(2);
  // ReadPosition repeats top, left and width as constants. A test that moves the list or changes
  // its width can't use ReadPosition.
  int top = 2, left = 5, width = 30, option = 0;
};

struct ListRun {
  std::vector<KeySnapshot> seen;  // the screen as each key was read
  int selection = 0;
  int count = 0;
  int bells = 0;
  int windowsAfter = 0;
  int starved = 0;
  size_t keysLeft = 0;
  PickListSettings settings;
};

// Takes the call by value because POPLIST may rewrite the settings it is given: frame code 288
// comes back as 17. The changed copy is handed back in the result and the caller's own stays as it
// was.
ListRun RunList(ListCall call) {
  RecordingConsole console;
  for (const PcKey& k : call.keys) console.Key(k);
  Tui tui(console);
  int16_t top = static_cast<int16_t>(call.top), left = static_cast<int16_t>(call.left);
  int16_t height = static_cast<int16_t>(call.visible + 2);
  int16_t width = static_cast<int16_t>(call.width), option = static_cast<int16_t>(call.option);
  int16_t selection = static_cast<int16_t>(call.selection);
  int16_t count = static_cast<int16_t>(call.count);
  POPLIST(tui, top, left, height, width, option, selection, call.table, count, call.settings);
  return {console.Snapshots(),
          selection,
          count,
          tui.screen.BellCount(),
          tui.kit.WindowCount(),
          console.Starved(),
          console.KeysLeft(),
          call.settings};
}

// What the screen shows of a list at the default place (top 2, left 5, text
// width 30, frame not 0): the item on the first visible line (0 when blank)
// and the line carrying the bar (0 when none). It also checks that every
// line shows the item that belongs there, blank past the last item, in the
// bar's or the normal colour across the whole interior.
std::pair<int, int> ReadPosition(const ScreenImage& image, const std::vector<std::string>& table,
                                 int items, int visible) {
  constexpr int kTop = 2, kLeft = 5, kWidth = 30;
  // With the border in column 5 and the bar's first cell in column 6, the text starts in column 7.
  // It runs for 31 cells to column 37, one more than the width, and the right border stands in
  // column 38.
  const std::string first = RowSlice(image, kTop + 1, kLeft + 2, kWidth + 1);
  // stoi stops at the first blank after the digits, so "Item 21" padded to 31 cells gives 21. A
  // line without the prefix gives 0 and stands for an empty list.
  const int t = first.rfind("Item ", 0) == 0 ? std::stoi(first.substr(5)) : 0;
  int bar = 0;
  for (int line = 1; line <= visible; ++line) {
    // Column 6 shows the bar only on a framed list. With frame code 0 that cell carries the
    // pointer in its own colour and the bar would be missed.
    if (image.At(kTop + line, kLeft + 1).attr != kHighlight) continue;
    if (bar != 0) ADD_FAILURE() << "bar on lines " << bar << " and " << line;
    bar = line;
  }
  for (int line = 1; line <= visible; ++line) {
    const int item = t + line - 1;
    std::string want = t >= 1 && item <= items ? table[item] : "";
    want.resize(kWidth + 1, ' ');
    EXPECT_EQ(RowSlice(image, kTop + line, kLeft + 2, kWidth + 1), want) << "line " << line;
    const uint8_t attr = line == bar ? kHighlight : kNormal;
    for (int c = kLeft + 1; c <= kLeft + kWidth + 2; ++c)
      if (image.At(kTop + line, c).attr != attr) {
        ADD_FAILURE() << "line " << line << " column " << c << " has attribute "
                      << int(image.At(kTop + line, c).attr);
        break;
      }
  }
  return {t, bar};
}

// ---------------------------------------------------------------- movement

struct MoveCase {
  // The seen list needs one entry per key, since a screen is recorded whenever a key is read.
  const char* name;
  int n, visible, selection;
  std::vector<PcKey> keys;                // the last one ends the list
  std::vector<std::pair<int, int>> seen;  // (first item, bar line) as each key is read
  int result;
  int bells;
  int bound = -1;  // the table's upper bound; -1: n
};

std::vector<PcKey> Repeat(const PcKey& key, int times, std::vector<PcKey> then) {
  std::vector<PcKey> keys(times, key);
  keys.insert(keys.end(), then.begin(), then.end());
  return keys;
}

TEST(PickListMovement, KeysMoveTheBarAndPageAsTheListRequires) {
  // Bells come from Up on the first item and Down on the last; PgUp, PgDn and End at a limit stay
  // silent, which is why the empty list counts 2 for four moving keys. The capitals in the typed
  // case are the second bytes of the extended codes of the arrow and paging keys, so P acts as
  // Down and Q as PgDn.
  const std::vector<MoveCase> cases = {
      {"selection 27 shows items 21 to 40", 50, 20, 27, {kEnter}, {{21, 7}}, 27, 0},
      {"selection 45 shows the last page", 50, 20, 45, {kEnter}, {{31, 15}}, 45, 0},
      {"selection 20 ends the first page", 50, 20, 20, {kEnter}, {{1, 20}}, 20, 0},
      {"selection 21 starts the second page", 50, 20, 21, {kEnter}, {{21, 1}}, 21, 0},
      {"PgDn from 1 and from 21",
       50,
       20,
       0,
       {kPgDn, kPgDn, kEnter},
       {{1, 1}, {21, 1}, {31, 1}},
       31,
       0},
      {"PgDn from 10 reaches the last page",
       50,
       20,
       20,
       Repeat(kDown, 9, {kPgDn, kEnter}),
       {{1, 20},
        {2, 20},
        {3, 20},
        {4, 20},
        {5, 20},
        {6, 20},
        {7, 20},
        {8, 20},
        {9, 20},
        {10, 20},
        {31, 20}},
       50,
       0},
      {"PgUp from 5 keeps the bar's line",
       50,
       20,
       20,
       Repeat(kDown, 4, {kPgUp, kEnter}),
       {{1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}, {1, 20}},
       20,
       0},
      {"End then Home", 50, 20, 0, {kEnd, kHome, kEnter}, {{1, 1}, {31, 20}, {1, 1}}, 1, 0},
      {"Down past the bottom edge scrolls",
       50,
       20,
       20,
       {kDown, kDown, kEnter},
       {{1, 20}, {2, 20}, {3, 20}},
       22,
       0},
      {"Up past the top edge scrolls",
       50,
       20,
       21,
       {kUp, kUp, kEnter},
       {{21, 1}, {20, 1}, {19, 1}},
       19,
       0},
      {"Down on the last item beeps", 50, 20, 50, {kDown, kEnter}, {{31, 20}, {31, 20}}, 50, 1},
      {"Up on the first item beeps", 50, 20, 0, {kUp, kEnter}, {{1, 1}, {1, 1}}, 1, 1},
      {"a list filling its window",
       5,
       5,
       0,
       {kUp, kDown, kDown, kDown, kDown, kDown, kPgDn, kEnd, kHome, kPgDn, kEnter},
       {{1, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 1}, {1, 1}},
       1,
       2},
      {"a one-line list: Up and Down beep",
       1,
       1,
       0,
       {kUp, kDown, kEnter},
       {{1, 1}, {1, 1}, {1, 1}},
       1,
       2},
      {"a one-line list: Esc", 1, 1, 0, {kEsc}, {{1, 1}}, 0, 0},
      {"Esc gives 0 wherever the bar is", 50, 20, 27, {kDown, kEsc}, {{21, 7}, {21, 8}}, 0, 0},
      {"typed capitals and signs act as keys",
       50,
       20,
       0,
       {"P", "M", " ", "+", "K", "H", "-", kRight, kLeft, "Q", "I", "O", "G", kEnter},
       {{1, 1},
        {1, 2},
        {1, 3},
        {1, 4},
        {1, 5},
        {1, 4},
        {1, 3},
        {1, 2},
        {1, 3},
        {1, 2},
        {21, 2},
        {1, 2},
        {31, 20},
        {1, 1}},
       1,
       0},
      {"lower-case letters, F1 and other keys act on nothing",
       50,
       20,
       5,
       {"p", "m", "h", "k", "q", "i", "o", "g", F(1), kShiftTab, kTab, kIns, "\x01", kEnter},
       {{1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5},
        {1, 5}},
       5,
       0},
      {"a short list keeps the bar on its items",
       4,
       10,
       0,
       {kDown, kDown, kDown, kDown, kEnd, kPgDn, kHome, kPgUp, kEnter},
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 1}, {1, 1}},
       1,
       1},
      {"a short list: End goes to the last item", 4, 10, 0, {kEnd, kEnter}, {{1, 1}, {1, 4}}, 4, 0},
      {"a selection above a short list's count", 4, 10, 9, {kEnter}, {{1, 4}}, 4, 0},
      {"a selection above the count", 50, 20, 80, {kEnter}, {{31, 20}}, 50, 0},
      {"a negative selection starts at the top", 50, 20, -3, {kEnter}, {{1, 1}}, 1, 0},
      {"no items: nothing to pick",
       0,
       5,
       3,
       {kDown, kUp, kPgDn, kEnd, kEnter},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
       0,
       2},
      {"no visible line: nothing to pick", 5, 0, 3, {kDown, kEnter}, {{0, 0}, {0, 0}}, 0, 1},
      {"a count above the table's bound is lowered",
       20,
       5,
       0,
       {kEnd, kEnter},
       {{1, 1}, {6, 5}},
       10,
       0,
       10},
  };
  for (const MoveCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The bound is the last index of the table. Where a case sets it lower than n, the count
    // passed in claims more items than there are.
    const int bound = tc.bound < 0 ? tc.n : tc.bound;
    const std::vector<std::string> table = Items(bound);
    const ListRun run = RunList({table, tc.n, tc.visible, tc.selection, tc.keys});
    ASSERT_EQ(run.seen.size(), tc.seen.size());
    for (size_t k = 0; k < tc.seen.size(); ++k) {
      SCOPED_TRACE("key " + std::to_string(k + 1));
      EXPECT_EQ(ReadPosition(run.seen[k].image, table, std::min(tc.n, bound), tc.visible),
                tc.seen[k]);
    }
    EXPECT_EQ(run.selection, tc.result);
    EXPECT_EQ(run.bells, tc.bells);
    EXPECT_EQ(run.count, std::min(tc.n, bound));
    EXPECT_EQ(run.windowsAfter, 0);
    EXPECT_EQ(run.starved, 0);
    EXPECT_EQ(run.keysLeft, 0u);
  }
}

// The top border is on row 2, so item 5 is on row 7 and item 6 on row 8. Down moves the bar from
// one to the other and Up moves it back.
TEST(PickListMovement, MovingTheBarRewritesOnlyTheTwoLinesConcerned) {
  const std::vector<std::string> table = Items(50);
  const ListRun run = RunList({table, 50, 20, 5, {kDown, kUp, kEnter}});
  ASSERT_EQ(run.seen.size(), 3u);
  for (size_t k = 1; k < run.seen.size(); ++k) {
    // On a framed list the bar changes colours and no characters, so the attribute in column 6 is
    // compared as well as the text.
    std::vector<int> rows;
    for (int r = 1; r <= kScreenRows; ++r)
      if (RowSlice(run.seen[k - 1].image, r, 1, kScreenCols) !=
              RowSlice(run.seen[k].image, r, 1, kScreenCols) ||
          run.seen[k - 1].image.At(r, 6).attr != run.seen[k].image.At(r, 6).attr)
        rows.push_back(r);
    EXPECT_EQ(rows, (std::vector<int>{7, 8})) << "after key " << k;
  }
}

// ---------------------------------------------------------------- drawing

TEST(PickListDrawing, PointerOnlyWithFrameCodeZero) {
  // frameAfter is the frame word once the list has closed. Codes 0, 1 and 2 come back unchanged,
  // while 288, which is 256 plus the blank character 32, is replaced by 17.
  struct Case {
    int frame;
    bool pointer;
    int frameAfter;
  };
  for (const Case tc :
       {Case{0, true, 0}, Case{2, false, 2}, Case{1, false, 1}, Case{288, false, 17}}) {
    SCOPED_TRACE("frame " + std::to_string(tc.frame));
    ListCall call{Items(10), 10, 5, 0, {kDown, kEnter}};
    call.settings = Settings(tc.frame);
    const ListRun run = RunList(call);
    ASSERT_EQ(run.seen.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const ScreenImage& image = run.seen[k].image;
      const int barRow = 3 + k, otherRow = 4 - k;
      const Cell want = tc.pointer ? Cell{16, kPointerAttr} : Cell{' ', kHighlight};
      EXPECT_EQ(image.At(barRow, 6), want) << "key " << k;
      EXPECT_EQ(image.At(otherRow, 6), (Cell{' ', kNormal})) << "key " << k;
      EXPECT_EQ(image.At(barRow, 7).attr, kHighlight);
    }
    EXPECT_EQ(run.settings.words[3], tc.frameAfter);
    if (tc.frame == 288) {
      EXPECT_EQ(run.seen[0].image.At(2, 5), (Cell{' ', kNormal}));
    }
  }
}

// An empty table lacks even the title slot, so the count of 5 comes back as 0. Down then beeps and
// Enter gives 0 instead of the starting selection 2.
TEST(PickListDrawing, EmptyTableHasNothingToPick) {
  const ListRun run = RunList({{}, 5, 4, 2, {kDown, kEnter}});
  EXPECT_EQ(run.count, 0);
  EXPECT_EQ(run.selection, 0);
  EXPECT_EQ(run.bells, 1);
  EXPECT_EQ(run.windowsAfter, 0);
}

TEST(PickListDrawing, EmptyTitleLeavesTheTopBorderWhole) {
  const ListRun run = RunList({Items(6, ""), 6, 4, 0, {kEnter}});
  ASSERT_EQ(run.seen.size(), 1u);
  const ScreenImage& image = run.seen[0].image;
  EXPECT_EQ(image.At(2, 5).ch, 201);
  for (int c = 6; c <= 37; ++c) EXPECT_EQ(image.At(2, c), (Cell{205, kNormal})) << c;
  EXPECT_EQ(image.At(2, 38).ch, 187);
}

// Item 2 sits on row 4, and Down and Up show it without the bar, with it and again without it.
// Both display options are tried because they place the text differently, from the second column
// or centred.
TEST(PickListDrawing, LongItemsAreCutAtTheBorder) {
  for (const int option : {0, 1}) {
    SCOPED_TRACE("option " + std::to_string(option));
    std::vector<std::string> table = Items(3);
    table[2] = std::string(60, 'X');
    ListCall call{table, 3, 3, 0, {kDown, kUp, kEnter}};
    call.option = option;
    const ListRun run = RunList(call);
    ASSERT_EQ(run.seen.size(), 3u);
    for (const KeySnapshot& s : run.seen) {
      EXPECT_EQ(s.image.At(4, 38), (Cell{186, kNormal}));      // the right border
      EXPECT_EQ(s.image.At(4, 39), (Cell{' ', kShadowAttr}));  // the shadow beyond it
      EXPECT_EQ(s.image.At(4, 40), (Cell{' ', 0x07}));
      // The text keeps to the interior and shows W + 1 characters of it.
      int xs = 0;
      for (int c = 6; c <= 37; ++c) xs += s.image.At(4, c).ch == 'X';
      EXPECT_EQ(xs, 31);
      EXPECT_NE(s.image.At(4, 5).ch, 'X');
    }
  }
}

TEST(PickListDrawing, ScreenIsRestoredAfterEveryWayOut) {
  for (const PcKey& last : {kEnter, kEsc}) {
    RecordingConsole console;
    console.Keys({kDown, kPgDn, kDown, kUp, kEnd, last});
    Tui tui(console);
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        tui.screen.PutCell(r, c, static_cast<uint8_t>('a' + (r * 3 + c) % 26),
                           static_cast<uint8_t>((r + c) % 0x70));
    int16_t outerFrame = 1;  // a window of the caller's stays open under the list
    tui.kit.WINOPEN(1, 1, 5, 20, 0x30, outerFrame, 0, 0);
    const ScreenImage before = tui.screen.Image();
    PickListSettings settings = Settings(2);
    const std::vector<std::string> table = Items(40);
    int16_t top = 3, left = 10, height = 12, width = 40, option = 0, selection = 7, count = 40;
    POPLIST(tui, top, left, height, width, option, selection, table, count, settings);
    EXPECT_EQ(tui.screen.Image().cells, before.cells);
    EXPECT_EQ(tui.kit.WindowCount(), 1);
    // End puts the bar on item 40 just before the last key, so Enter chooses 40 whatever the
    // earlier keys did.
    EXPECT_EQ(selection, last == kEnter ? 40 : 0);
    EXPECT_EQ(console.Starved(), 0);
  }
}

// ---------------------------------------------------------------- golden screens

const std::map<uint8_t, char> kLegend = {
    {0x07, '.'}, {kNormal, 'n'}, {kHighlight, 'H'}, {kPointerAttr, 'p'}, {kShadowAttr, 's'}};

TEST(PickListGolden, FramedListOnItsLastPage) {
  // Eight items in five lines; selection 7 shows the last page, items 4 to 8.
  RecordingConsole console;
  console.Key(kEnter);
  Tui tui(console);
  std::vector<std::string> table = {" PICK ", "Alpha",   "Bravo", "Charlie", "Delta",
                                    "Echo",   "Foxtrot", "Golf",  "Hotel"};
  PickListSettings settings = Settings(2);
  int16_t top = 3, left = 10, height = 7, width = 20, option = 0, selection = 7, count = 8;
  POPLIST(tui, top, left, height, width, option, selection, table, count, settings);
  ASSERT_EQ(console.Snapshots().size(), 1u);
  // The list has already left the screen by now, so the dump is made from the recorded image,
  // loaded into a screen of its own.
  const TextScreen shown = test::ScreenOf(console.Snapshots()[0].image);
  // Width 20 gives a window of 24 columns, 10 to 33, and height 7 takes rows 3 to 9. Rows 2 and 11
  // are dumped too, to show that nothing is drawn above the window or below its shadow.
  EXPECT_EQ(test::ScreenRows(shown, 2, 11),
            R"(                                                                                
         ╔════════ PICK ════════╗                                               
         ║ Delta                ║                                               
         ║ Echo                 ║                                               
         ║ Foxtrot              ║                                               
         ║ Golf                 ║                                               
         ║ Hotel                ║                                               
         ╚══════════════════════╝                                               
                                                                                
                                                                                )");
  EXPECT_EQ(test::AttrRows(shown, kLegend, 2, 11),
            R"(................................................................................
.........nnnnnnnnnnnnnnnnnnnnnnnn...............................................
.........nnnnnnnnnnnnnnnnnnnnnnnns..............................................
.........nnnnnnnnnnnnnnnnnnnnnnnns..............................................
.........nnnnnnnnnnnnnnnnnnnnnnnns..............................................
.........nHHHHHHHHHHHHHHHHHHHHHHns..............................................
.........nnnnnnnnnnnnnnnnnnnnnnnns..............................................
.........nnnnnnnnnnnnnnnnnnnnnnnns..............................................
..........ssssssssssssssssssssssss..............................................
................................................................................)");
  EXPECT_EQ(selection, 7);
}

TEST(PickListGolden, CentredFramelessListWithPointer) {
  RecordingConsole console;
  console.Key(kEnter);
  Tui tui(console);
  std::vector<std::string> table = {"", "A", "BBBB", "CCCCCCCCCCC"};
  PickListSettings settings = Settings(0, 0);
  // Width 10 makes a window of 14 columns. Each item starts at 1 + 14 / 2 - length / 2 with halves
  // going to the even column: 7.5 gives 8 for one character, four characters start at 6, and 2.5
  // gives 2 for eleven.
  int16_t top = 1, left = 1, height = 5, width = 10, option = 1, selection = 2, count = 3;
  POPLIST(tui, top, left, height, width, option, selection, table, count, settings);
  ASSERT_EQ(console.Snapshots().size(), 1u);
  const TextScreen shown = test::ScreenOf(console.Snapshots()[0].image);
  EXPECT_EQ(test::ScreenRows(shown, 1, 6),
            R"(                                                                                
       A                                                                        
 ►   BBBB                                                                       
 CCCCCCCCCCC                                                                    
                                                                                
                                                                                )");
  EXPECT_EQ(test::AttrRows(shown, kLegend, 1, 6),
            R"(nnnnnnnnnnnnnn..................................................................
nnnnnnnnnnnnnn..................................................................
npHHHHHHHHHHHn..................................................................
nnnnnnnnnnnnnn..................................................................
nnnnnnnnnnnnnn..................................................................
................................................................................)");
  EXPECT_EQ(selection, 2);
}

// The program's call is POPLIST with display option 0: every screen and the
// choice the same, and the choice given back as well.
TEST(PickListShown, ShowPickListIsPopListWrittenFromTheSecondColumn) {
  struct Case {
    const char* name;
    int selection;
    std::vector<PcKey> keys;
    int chosen;
  };
  const std::vector<Case> cases = {
      {"chosen after moving", 0, {kDown, kPgDn, kUp, kEnter}, 6},
      {"left with Esc", 7, {kDown, kEsc}, 0},
      {"opened on the last page", 12, {kEnter}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCall call{Items(12), 12, 5, c.selection, c.keys};
    const ListRun popped = RunList(call);
    ASSERT_EQ(popped.selection, c.chosen);

    RecordingConsole console;
    for (const PcKey& k : c.keys) console.Key(k);
    Tui tui(console);
    PickListSettings settings = Settings(2);
    auto selection = static_cast<int16_t>(c.selection);
    // Top 2, left 5, height 5 + 2 and width 30 are what RunList passes for the same call; other
    // values would make the screens differ.
    const int16_t chosen = ShowPickList(tui, {2, 5, 7, 30}, selection, call.table, 12, settings);

    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(selection, c.chosen);
    ASSERT_EQ(console.Snapshots().size(), popped.seen.size());
    for (size_t i = 0; i < popped.seen.size(); ++i)
      EXPECT_EQ(console.Snapshots()[i].image, popped.seen[i].image) << "key " << i;
    EXPECT_EQ(tui.screen.BellCount(), popped.bells);
    EXPECT_EQ(tui.kit.WindowCount(), 0);
  }
}

}  // namespace
}  // namespace kestravo
