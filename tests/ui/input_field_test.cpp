/*
 * Runs the field editor QUERY and its shorter form EditField against a recording console and
 * checks the returned text, the codes and the screens drawn on the way. Most tests go through
 * RunField, which turns a FieldCall into queued keys and one QUERY call and hands back a FieldRun.
 * The keys are queued before the call, so nothing has to feed input while the editor runs. The
 * console keeps one snapshot for each key read, taken before that key acts, so the last entry is
 * the screen on which the ending key was pressed.
 */
#include "ui/input_field.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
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

// In the golden screens a cell with this attribute belongs to the field or its frame.
constexpr uint8_t kFieldAttr = 0x0F;

// Inputs of one call, with defaults for a frameless, unmasked field. Tests fill it by position, as
// in {value, edited, keys, insert, masked}, so the order of the members matters.
struct FieldCall {
  std::string value;
  // 0 marks a fresh field, whose old text the first typed character wipes; 1 marks a field already
  // being edited, whose text is kept.
  int edited = 0;
  std::vector<PcKey> keys;
  bool insert = false;  // the keyboard's insert toggle at the start
  int masked = 0;
  int frame = 0;
  std::string prompt = "";
  // The text starts one column to the right of col, so 20 puts the first field column at screen
  // column 21. A frameless field's text is on row itself; a frame pushes it one row down.
  int row = 10, col = 20;
};

struct FieldRun {
  int16_t exitCode = 0;
  int16_t kitStatus = 0;
  std::string value;
  int edited = 0;
  int frameAfter = 0;
  std::vector<KeySnapshot> seen;  // the screen as each key was read
  ScreenImage after;
  int windowsAfter = 0;
  // Above 0 when QUERY returned without reading every queued key.
  size_t keysLeft = 0;
  int starved = 0;
};

// Queues the keys; a text of several characters that is not an extended key
// stands for typing its characters one by one.
void Queue(RecordingConsole& console, const std::vector<PcKey>& keys) {
  for (const PcKey& k : keys) {
    // An extended key starts with a NUL character and must stay in one piece although it is longer
    // than one character. "AB" becomes two key reads and so two snapshots, which the expected
    // counts rely on.
    if (k.size() > 1 && k[0] != '\0') {
      console.Type(k);
    } else {
      console.Key(k);
    }
  }
}

// Each run has a console and a screen of its own, so no toggle, window or status carries over from
// one case to the next.
FieldRun RunField(FieldCall call) {
  RecordingConsole console;
  console.SetInsert(call.insert);
  Queue(console, call.keys);
  Tui tui(console);
  // A value no test expects, so a 0 afterwards shows that QUERY set the status.
  tui.KitStatus = -2;  // QUERY starts it at 0
  // QUERY gets named variables because it writes back into some of them: the value, edited and
  // frame are read again after the call.
  int16_t row = static_cast<int16_t>(call.row), col = static_cast<int16_t>(call.col);
  int16_t edited = static_cast<int16_t>(call.edited), attr = kFieldAttr;
  int16_t frame = static_cast<int16_t>(call.frame), shadow = 0, style = 1;
  int16_t masked = static_cast<int16_t>(call.masked);
  FieldRun run;
  run.value = call.value;
  run.exitCode =
      QUERY(tui, row, col, call.prompt, run.value, edited, attr, frame, shadow, style, masked);
  run.kitStatus = tui.KitStatus;
  run.edited = edited;
  run.frameAfter = frame;
  run.seen = console.Snapshots();
  run.after = tui.screen.Image();
  run.windowsAfter = tui.kit.WindowCount();
  run.keysLeft = console.KeysLeft();
  run.starved = console.Starved();
  return run;
}

// ---------------------------------------------------------------- editing

struct EditCase {
  const char* name;
  std::string value;
  int edited;
  bool insert;
  std::vector<PcKey> keys;  // the last one ends the edit
  std::string want;
  // Expected both as the return value and as KitStatus.
  int exitCode;
  int editedAfter;
  std::vector<int> cursor = {};  // field column of the cursor as each key is read, when given
  std::string prompt = "";
};

// The first key decides what happens to a fresh field: a character wipes the old text, a cursor
// key keeps it and sets edited to 1, and Backspace does neither. The value keeps the field's
// width, so inserting pushes characters off the right end: X before C in "ABCDE" gives "ABXCD" and
// E is lost.
TEST(InputFieldEditing, KeysEditTheFieldAsTheFormsExpect) {
  // Two cases traced: End on "OLD NAME  " puts the cursor at 9, after the 8 characters kept; X
  // moves it to 10, and Y fills column 10 while the cursor stays there. "12345" in a field of
  // three fills columns 1 to 3, then 4 replaces 3 and 5 replaces 4, which leaves "125".
  const std::vector<EditCase> cases = {
      {"typing replaces a fresh field",
       "OLD NAME  ",
       0,
       false,
       {"A", kEnter},
       "A         ",
       0,
       1,
       {1, 2}},
      {"typing replaces a fresh field, insert on",
       "OLD NAME  ",
       0,
       true,
       {"AB", kEnter},
       "AB        ",
       0,
       1},
      {"End first keeps the old text and adds to it",
       "OLD NAME  ",
       0,
       false,
       {kEnd, "X", "Y", kEnter},
       "OLD NAMEXY",
       0,
       1,
       {1, 9, 10, 10}},
      {"Right first keeps the old text",
       "OLD NAME  ",
       0,
       false,
       {kRight, "Z", kEnter},
       "OZD NAME  ",
       0,
       1,
       {1, 2, 3}},
      {"Home first keeps the old text",
       "OLD NAME  ",
       0,
       false,
       {kHome, "Z", kEnter},
       "ZLD NAME  ",
       0,
       1},
      {"Left first keeps the old text",
       "OLD NAME  ",
       0,
       false,
       {kLeft, "Z", kEnter},
       "ZLD NAME  ",
       0,
       1},
      {"Backspace first changes nothing, typing still wipes",
       "OLD NAME  ",
       0,
       false,
       {kBackspace, "A", kEnter},
       "A         ",
       0,
       1,
       {1, 1, 2}},
      {"Backspace alone leaves the field fresh",
       "OLD NAME  ",
       0,
       false,
       {kBackspace, kEnter},
       "OLD NAME  ",
       0,
       0},
      {"a field being edited starts after its last non-blank",
       "AB   ",
       1,
       false,
       {"C", kEnter},
       "ABC  ",
       0,
       1,
       {3, 4}},
      {"insert on: X before C",
       "ABCDE",
       1,
       true,
       {kHome, kRight, kRight, "X", kEnter},
       "ABXCD",
       0,
       1,
       {5, 1, 2, 3, 4}},
      {"insert off: X over C",
       "ABCDE",
       1,
       false,
       {kHome, kRight, kRight, "X", kEnter},
       "ABXDE",
       0,
       1},
      {"Ins flips the toggle between keys",
       "ABCDE",
       1,
       false,
       {kHome, kRight, kRight, kIns, "X", kIns, "Y", kEnter},
       "ABXYD",
       0,
       1},
      {"Del on C",
       "ABCDE",
       1,
       false,
       {kHome, kRight, kRight, kDel, kEnter},
       "ABDE ",
       0,
       1,
       {5, 1, 2, 3, 3}},
      {"Backspace from C",
       "ABCDE",
       1,
       false,
       {kHome, kRight, kRight, kBackspace, "Y", kEnter},
       "AYDE ",
       0,
       1,
       {5, 1, 2, 3, 2, 3}},
      {"Backspace on a fresh field's first column",
       "ABCDE",
       0,
       false,
       {kBackspace, kEnter},
       "ABCDE",
       0,
       0},
      {"typing past the last column replaces it",
       "ABC",
       0,
       false,
       {"12345", kEnter},
       "125",
       0,
       1,
       {1, 2, 3, 3, 3, 3}},
      {"typing past the last column, insert on", "ABC", 0, true, {"12345", kEnter}, "125", 0, 1},
      {"Right stops at the last column",
       "ABC",
       1,
       false,
       {kHome, kRight, kRight, kRight, kEnter},
       "ABC",
       0,
       1,
       {3, 1, 2, 3, 3}},
      {"Left stops at the first column",
       "ABC",
       1,
       false,
       {kHome, kLeft, "Z", kEnter},
       "ZBC",
       0,
       1,
       {3, 1, 1, 2}},
      {"control-A is stored as character 1", "ABC", 0, false, {"\x01", kEnter}, "\x01  ", 0, 1},
      {"End on an all-blank field leaves the cursor",
       "     ",
       1,
       false,
       {kRight, kRight, kEnd, "X", kEnter},
       "  X  ",
       0,
       1,
       {1, 2, 3, 3, 4}},
      {"End with only the last column filled leaves the cursor",
       "    Z",
       1,
       false,
       {kHome, kEnd, "X", kEnter},
       "X   Z",
       0,
       1,
       {5, 1, 1, 2}},
      {"End finds the last non-blank before the last column",
       "AB  Z",
       1,
       false,
       {kHome, kEnd, "X", kEnter},
       "ABX Z",
       0,
       1,
       {5, 1, 3, 4}},
      {"a prompt longer than the value widens the field",
       "AB",
       1,
       false,
       {"CDE", kEnter},
       "ABCDE",
       0,
       1,
       {},
       "12345"},
  };
  for (const EditCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FieldCall call{tc.value, tc.edited, tc.keys, tc.insert};
    // The field is as wide as the longer of prompt and value. A prompt of 5 characters gives the
    // value "AB" 5 columns, and the value comes back 5 characters long.
    call.prompt = tc.prompt;
    const FieldRun run = RunField(call);
    EXPECT_EQ(run.value, tc.want);
    EXPECT_EQ(run.exitCode, tc.exitCode);
    EXPECT_EQ(run.kitStatus, tc.exitCode);
    EXPECT_EQ(run.edited, tc.editedAfter);
    // An edit that ends too early fails here even if its value happens to be right.
    EXPECT_EQ(run.keysLeft, 0u);
    EXPECT_EQ(run.starved, 0);
    // An empty list means the case does not check the cursor. Otherwise it needs one column for
    // each key, the ending key included.
    if (!tc.cursor.empty()) {
      ASSERT_EQ(run.seen.size(), tc.cursor.size());
      for (size_t k = 0; k < tc.cursor.size(); ++k)
        EXPECT_EQ(run.seen[k].image.cursorCol, 20 + tc.cursor[k]) << "key " << k + 1;
    }
  }
}

TEST(InputFieldEditing, FieldOnScreenFollowsEachKey) {
  const FieldRun run = RunField({"ABCDE", 1, {kHome, kRight, kRight, kDel, "xy", kEnter}});
  // The first entry is the screen before Home, and the next three match it because cursor keys do
  // not alter the text. Del then closes the gap left by C and brings in a blank at the right, x
  // replaces D and y replaces E.
  const std::vector<std::string> shown = {"ABCDE", "ABCDE", "ABCDE", "ABCDE",
                                          "ABDE ", "ABxE ", "ABxy "};
  ASSERT_EQ(run.seen.size(), shown.size());
  for (size_t k = 0; k < run.seen.size(); ++k) {
    EXPECT_EQ(RowSlice(run.seen[k].image, 10, 21, 5), shown[k]) << "key " << k + 1;
    // The blank that Del brings in has to carry the field's attribute too, so all five columns are
    // checked.
    for (int c = 21; c <= 25; ++c) EXPECT_EQ(run.seen[k].image.At(10, c).attr, kFieldAttr);
  }
}

// ---------------------------------------------------------------- exit codes

TEST(InputFieldExit, EveryEndingKeyGivesItsCode) {
  struct Case {
    const char* name;
    PcKey key;
    int code;
  };
  // Control-O and Shift-Tab both give 15, so a caller cannot tell them apart by the code.
  const std::vector<Case> cases = {
      {"Enter", kEnter, 0},      {"Tab", kTab, 9},
      {"control-O", "\x0f", 15}, {"Shift-Tab", kShiftTab, 15},
      {"F1", F(1), 59},          {"F2", F(2), 60},
      {"F10", F(10), 68},        {"Up", kUp, 72},
      {"Down", kDown, 80},       {"PgUp", kPgUp, 73},
      {"PgDn", kPgDn, 81},       {"Alt-X", ExtendedKey(45), 45},
      {"Esc", kEsc, 27},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Q wipes the fresh text, so the value afterwards tells whether the edit was kept or dropped.
    const FieldRun run = RunField({"old", 0, {"Q", tc.key}});
    EXPECT_EQ(run.exitCode, tc.code);
    EXPECT_EQ(run.kitStatus, tc.code);
    // Of these keys Esc alone gives back the text as it was; the others return what was typed,
    // padded with blanks to the field's width.
    EXPECT_EQ(run.value, tc.code == 27 ? "old" : "Q  ");
    EXPECT_EQ(run.windowsAfter, 0);
    EXPECT_EQ(run.keysLeft, 0u);
  }
}

// An extended key counts as an edit even when it ends the field at once, while Enter on an
// untouched field leaves edited at 0. Passing edited on to the next call then keeps the text from
// being wiped.
TEST(InputFieldExit, ExtendedKeyFirstSetsEditedAndKeepsTheText) {
  const FieldRun run = RunField({"old", 0, {F(1)}});
  EXPECT_EQ(run.exitCode, 59);
  EXPECT_EQ(run.value, "old");
  EXPECT_EQ(run.edited, 1);
}

// Calls QUERY directly, because the screen must be filled and another window opened beforehand,
// which RunField does not do.
TEST(InputFieldExit, ScreenIsRestoredOnEveryWayOut) {
  for (const PcKey& last : {kEnter, kEsc, F(1), kTab}) {
    for (const int frame : {0, 2}) {
      SCOPED_TRACE("frame " + std::to_string(frame) + " key " + std::to_string(int(last.back())));
      RecordingConsole console;
      console.Type("ab").Keys({kLeft, kDel, last});
      Tui tui(console);
      // Neighbouring cells differ in letter and attribute, so an area put back one cell off would
      // not compare equal.
      for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenCols; ++c)
          tui.screen.PutCell(r, c, static_cast<uint8_t>('a' + (r * 5 + c) % 26),
                             static_cast<uint8_t>((r * 2 + c) % 0x70));
      int16_t outerFrame = 1;
      // With this window open underneath, a count of 1 at the end shows that QUERY closed its own
      // window and no other.
      tui.kit.WINOPEN(2, 2, 20, 60, 0x30, outerFrame, 2, 0);
      const ScreenImage before = tui.screen.Image();
      int16_t row = 8, col = 10, edited = 0, attr = kFieldAttr, fr = static_cast<int16_t>(frame),
              shadow = 2, style = 1, masked = 0;
      std::string prompt = "Title", value = "value     ";
      QUERY(tui, row, col, prompt, value, edited, attr, fr, shadow, style, masked);
      EXPECT_EQ(tui.screen.Image().cells, before.cells);
      EXPECT_EQ(tui.kit.WindowCount(), 1);
      EXPECT_FALSE(tui.screen.CursorVisible());
    }
  }
}

// ---------------------------------------------------------------- cursor

TEST(InputFieldCursor, ShapeFollowsTheInsertToggleReadBeforeEachKey) {
  // A toggle shows in the snapshot of the key after Ins: the first Ins changes the second entry,
  // the second Ins the fourth.
  const FieldRun run = RunField({"ABC", 1, {kIns, "x", kIns, "y", kEnter}, /*insert=*/false});
  // Off, then on after the first Ins, off again after the second.
  const std::vector<std::pair<int, int>> shapes = {{0, 7}, {6, 7}, {6, 7}, {0, 7}, {0, 7}};
  ASSERT_EQ(run.seen.size(), shapes.size());
  for (size_t k = 0; k < shapes.size(); ++k) {
    const ScreenImage& image = run.seen[k].image;
    EXPECT_TRUE(image.cursorVisible) << "key " << k + 1;
    EXPECT_EQ(image.cursorRow, 10);
    EXPECT_EQ(std::make_pair(image.scanFirst, image.scanLast), shapes[k]) << "key " << k + 1;
  }
  EXPECT_EQ(run.value, "ABy");  // "x" inserted at the last column, then "y" over it
  EXPECT_FALSE(run.after.cursorVisible);
}

// ---------------------------------------------------------------- forms

TEST(InputFieldForms, MaskedFieldShowsAsterisksAndReturnsTheText) {
  const FieldRun run = RunField({"pass word ",
                                 1,
                                 {kHome, kDel, "P", kEnd, "!", kEnter},
                                 /*insert=*/false,
                                 /*masked=*/1});
  // Only non-blank characters become asterisks. Del drops p and leaves "ass word  ", shown as "***
  // ****  "; P over a changes nothing on screen; End goes to column 9, after d, and the ! typed
  // there adds the last asterisk.
  const std::vector<std::string> shown = {"**** **** ", "**** **** ", "*** ****  ",
                                          "*** ****  ", "*** ****  ", "*** ***** "};
  ASSERT_EQ(run.seen.size(), shown.size());
  for (size_t k = 0; k < run.seen.size(); ++k)
    EXPECT_EQ(RowSlice(run.seen[k].image, 10, 21, 10), shown[k]) << "key " << k + 1;
  EXPECT_EQ(run.value, "Pss word! ");
}

TEST(InputFieldForms, MaskedFieldShowsTypedTextMasked) {
  const FieldRun run = RunField({"secret    ", 0, {"ab c", kEnter}, false, 1});
  ASSERT_EQ(run.seen.size(), 5u);
  // Entry 4 is the screen as Enter is read: the old text is gone, and the typed blank shows as a
  // gap between the asterisks.
  EXPECT_EQ(RowSlice(run.seen[4].image, 10, 21, 10), "** *      ");
  EXPECT_EQ(run.value, "ab c      ");
}

// With prompt and value both empty there is no column to edit. QUERY reads no key, so x and Enter
// stay queued, yet it still sets KitStatus to 0.
TEST(InputFieldForms, WidthZeroReturnsAtOnce) {
  const FieldRun run = RunField({"", 0, {"x", kEnter}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.kitStatus, 0);
  EXPECT_EQ(run.value, "");
  EXPECT_EQ(run.keysLeft, 2u);
  EXPECT_EQ(run.windowsAfter, 0);
}

TEST(InputFieldForms, FieldFollowsTheWindowWhereTheKitPlacesIt) {
  // Ten columns from column 78 do not fit: the window moves left to 71.
  FieldCall call{"ABCDEFGHIJ", 1, {kHome, "z", kEnter}};
  call.col = 77;
  const FieldRun run = RunField(call);
  ASSERT_EQ(run.seen.size(), 3u);
  EXPECT_EQ(RowSlice(run.seen[0].image, 10, 71, 10), "ABCDEFGHIJ");
  // The value fills the field, so the cursor starts on the last column, 80, and Home takes it to
  // 71. Both are counted from where the window really is, not from the column asked for.
  EXPECT_EQ(run.seen[0].image.cursorCol, 80);
  EXPECT_EQ(run.seen[1].image.cursorCol, 71);
  EXPECT_EQ(RowSlice(run.seen[2].image, 10, 71, 10), "zBCDEFGHIJ");
  EXPECT_EQ(run.value, "zBCDEFGHIJ");
}

TEST(InputFieldForms, CharacterFrameCodeIsLeftAtSeventeen) {
  FieldCall call{"abc", 0, {kEnter}};
  call.frame = 288;
  const FieldRun run = RunField(call);
  // QUERY changes the caller's own variable, so a caller that reuses it passes 17 the next time.
  EXPECT_EQ(run.frameAfter, 17);
  ASSERT_EQ(run.seen.size(), 1u);
  // The frame takes row 10, so the text is on row 11. Columns 20 and 24 are the frame's sides,
  // drawn as blanks here.
  EXPECT_EQ(RowSlice(run.seen[0].image, 11, 20, 5), " abc ");
}

// Letters for the attribute pictures: a dot for the untouched background, f for the field and its
// frame.
const std::map<uint8_t, char> kLegend = {{0x07, '.'}, {kFieldAttr, 'f'}};

TEST(InputFieldGolden, FramelessAndFramedFields) {
  {
    SCOPED_TRACE("frameless");
    const FieldRun run = RunField({"Hello     ", 0, {kEnter}});
    ASSERT_EQ(run.seen.size(), 1u);
    const TextScreen shown = test::ScreenOf(run.seen[0].image);
    // The pictures are full 80-column rows and the first begins right after the opening
    // parenthesis, so blanks at both ends count.
    EXPECT_EQ(test::ScreenRows(shown, 9, 11),
              R"(                                                                                
                    Hello                                                       
                                                                                )");
    EXPECT_EQ(test::AttrRows(shown, kLegend, 9, 11),
              R"(................................................................................
....................ffffffffff..................................................
................................................................................)");
    // A fresh field starts with the cursor on its first column even though it holds text.
    EXPECT_EQ(run.seen[0].image.cursorCol, 21);
  }
  {
    SCOPED_TRACE("framed, typing over the fresh value");
    FieldCall call{"Bob       ", 0, {"Al", kEnter}};
    call.frame = 2;
    call.prompt = "Name";
    call.row = 5;
    call.col = 10;
    const FieldRun run = RunField(call);
    ASSERT_EQ(run.seen.size(), 3u);
    const TextScreen shown = test::ScreenOf(run.seen[2].image);
    // Ten text columns make the frame 12 wide, columns 10 to 21. The prompt is centred in the top
    // edge, with 3 line characters on each side of its 4 letters.
    EXPECT_EQ(test::ScreenRows(shown, 4, 8),
              R"(                                                                                
         ╔═══Name═══╗                                                           
         ║Al        ║                                                           
         ╚══════════╝                                                           
                                                                                )");
    EXPECT_EQ(test::AttrRows(shown, kLegend, 4, 8),
              R"(................................................................................
.........ffffffffffff...........................................................
.........ffffffffffff...........................................................
.........ffffffffffff...........................................................
................................................................................)");
    EXPECT_EQ(run.seen[2].image.cursorRow, 6);
    // The text starts at column 11, and two typed characters move the cursor to 13.
    EXPECT_EQ(run.seen[2].image.cursorCol, 13);
    EXPECT_EQ(run.value, "Al        ");
  }
}

// The forms' call is QUERY on a fresh frameless field with an empty prompt,
// no shadow and style 1: every screen, the value and the code the same.
TEST(InputFieldForms, EditFieldIsQueryOnAFreshFramelessField) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<PcKey> keys;
    bool masked;
  };
  const std::vector<Case> cases = {
      {"typed over", "OLD NAME  ", {"Al", kEnter}, false},
      {"edited at its end", "OLD NAME  ", {kEnd, "X", kTab}, false},
      {"masked", "pass word ", {kRight, "z", F(1)}, true},
      {"left with Esc", "KEEP      ", {"gone", kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldCall call{c.value, 0, c.keys};
    call.masked = c.masked ? 1 : 0;
    const FieldRun query = RunField(call);

    RecordingConsole console;
    Queue(console, c.keys);
    Tui tui(console);
    // A copy, because EditField writes the edited text back into it.
    std::string value = c.value;
    const int16_t code = EditField(
        tui, {static_cast<int16_t>(call.row), static_cast<int16_t>(call.col), kFieldAttr, c.masked},
        value);

    EXPECT_EQ(code, query.exitCode);
    EXPECT_EQ(tui.KitStatus, query.kitStatus);
    EXPECT_EQ(value, query.value);
    // The counts must match first, or the loop could index past the end of the shorter list.
    ASSERT_EQ(console.Snapshots().size(), query.seen.size());
    for (size_t i = 0; i < query.seen.size(); ++i)
      EXPECT_EQ(console.Snapshots()[i].image, query.seen[i].image) << "key " << i;
    EXPECT_EQ(tui.screen.Image(), query.after);
    EXPECT_EQ(tui.kit.WindowCount(), 0);
  }
}

}  // namespace
}  // namespace kestravo
