/*
 * Exercises the text screen through its public calls, with rows and columns counted from 1 on a
 * screen of 25 rows by 80 columns. A table of cases drives one parameterised test that looks at
 * where the cursor ends up, and the separate tests below look at cell text, attributes and the
 * bell count. Each test builds its own screen, so none depends on another having run.
 */
#include "ui/text_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestravo {
namespace {

struct PrintCase {
  const char* name;
  int startRow, startCol;
  std::string text;
  int endRow, endCol;
  // GoogleTest finds this friend by argument-dependent lookup, so a failing case is shown by its
  // name.
  friend void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }
};

class PrintControlCodes : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintControlCodes, MovesTheCursorAsThePcDoes) {
  const PrintCase& c = GetParam();
  TextScreen screen;
  screen.Locate(c.startRow, c.startCol);
  screen.Print(c.text);
  EXPECT_EQ(screen.CursorRow(), c.endRow) << c.name;
  EXPECT_EQ(screen.CursorCol(), c.endCol) << c.name;
}

// Tab stops lie at columns 1, 9, 17 and so on: from 12 the next is 17, while from 75 it would be
// 81, past the edge, so the cursor goes to column 1 of the next row. In the last case "a" and "b"
// fill columns 79 and 80, "c" lands at row 5, column 1, and the cursor rests at column 2.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintControlCodes,
    ::testing::Values(PrintCase{"backspace", 5, 10, "\b", 5, 9},
                      PrintCase{"backspace stops at column 1", 5, 1, "\b", 5, 1},
                      PrintCase{"tab from 1", 3, 1, "\t", 3, 9},
                      PrintCase{"tab from 9", 3, 9, "\t", 3, 17},
                      PrintCase{"tab from 12", 3, 12, "\t", 3, 17},
                      PrintCase{"tab from 75 wraps", 3, 75, "\t", 4, 1},
                      PrintCase{"line feed", 3, 40, "\n", 4, 1},
                      PrintCase{"carriage return", 3, 40, "\r", 4, 1},
                      PrintCase{"home", 13, 40, "\x0b", 1, 1},
                      PrintCase{"clear", 13, 40, "\x0c", 1, 1},
                      PrintCase{"right", 2, 2, "\x1c", 2, 3},
                      PrintCase{"right at 80", 2, 80, "\x1c", 3, 1},
                      PrintCase{"left", 2, 2, "\x1d", 2, 1},
                      PrintCase{"left at column 1 goes up", 2, 1, "\x1d", 1, 80},
                      PrintCase{"left at top left stays", 1, 1, "\x1d", 1, 1},
                      PrintCase{"up", 2, 7, "\x1e", 1, 7},
                      PrintCase{"up at top", 1, 7, "\x1e", 1, 7},
                      PrintCase{"down", 2, 7, "\x1f", 3, 7},
                      PrintCase{"down at bottom", 25, 7, "\x1f", 25, 7},
                      PrintCase{"wrap past 80", 4, 79, "abc", 5, 2}),
    [](const ::testing::TestParamInfo<PrintCase>& info) {
      // GoogleTest takes only letters, digits and underscores here, and the results must be
      // unique: two names that differ only in punctuation would clash.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(TextScreen, BackspaceErasesTheCellItMovesTo) {
  TextScreen screen;
  screen.Print("AB\b");
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "A  ");
  EXPECT_EQ(screen.CursorCol(), 2);
}

TEST(TextScreen, CursorLeftDoesNotErase) {
  TextScreen screen;
  screen.Print("AB\x1d");
  EXPECT_EQ(screen.RowText(1).substr(0, 2), "AB");
  EXPECT_EQ(screen.CursorCol(), 2);
}

TEST(TextScreen, BellIsCountedAndNotPrinted) {
  TextScreen screen;
  screen.Print("A\aB");
  EXPECT_EQ(screen.BellCount(), 1);
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "AB ");
}

TEST(TextScreen, NewLineOnTheBottomRowScrollsUp) {
  TextScreen screen;
  screen.Locate(1, 1);
  screen.Print("top");
  screen.Locate(25, 1);
  screen.Print("bottom", true);
  EXPECT_EQ(screen.RowText(24).substr(0, 6), "bottom");
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(TextScreen, PrintUsesCurrentColoursWithBlink) {
  TextScreen screen;
  screen.SetColor(kYellow + kBlink, kBlack);
  screen.Print("X");
  // The low four bits hold the foreground, the next three the background and the top bit blink:
  // yellow is 14, black 0.
  EXPECT_EQ(screen.AttrAt(1, 1), 0x8E);
  screen.SetColor(kWhite, kRed);
  screen.Print("Y");
  EXPECT_EQ(screen.AttrAt(1, 2), 0x4F);
}

TEST(TextScreen, ScrollRectangleLeavesTheRestAlone) {
  TextScreen screen;
  for (int r = 1; r <= 5; ++r) {
    screen.Locate(r, 1);
    // Each row is filled with its own digit, so a moved cell shows which row it came from.
    screen.Print(std::string(10, static_cast<char>('0' + r)));
  }
  // The rectangle is rows 2 to 4, columns 3 to 5; its emptied bottom row takes the given
  // attribute.
  screen.ScrollUp(2, 3, 4, 5, 0x17);
  EXPECT_EQ(screen.RowText(1).substr(0, 10), "1111111111");
  EXPECT_EQ(screen.RowText(2).substr(0, 10), "2233322222");
  EXPECT_EQ(screen.RowText(3).substr(0, 10), "3344433333");
  EXPECT_EQ(screen.RowText(4).substr(0, 10), "44   44444");
  EXPECT_EQ(screen.AttrAt(4, 3), 0x17);
  EXPECT_EQ(screen.RowText(5).substr(0, 10), "5555555555");
  // Rows 3 and 4 get their own digits back, but the 2s pushed out by the first scroll are lost, so
  // row 2 keeps a gap.
  screen.ScrollDown(2, 3, 4, 5, 0x07);
  EXPECT_EQ(screen.RowText(2).substr(0, 10), "22   22222");
  EXPECT_EQ(screen.RowText(3).substr(0, 10), "3333333333");
  EXPECT_EQ(screen.RowText(4).substr(0, 10), "4444444444");
}

TEST(TextScreen, PutTextDoesNotMoveTheCursorAndClipsAtColumn80) {
  TextScreen screen;
  screen.Locate(3, 4);
  // Only "ABC" fits in columns 78 to 80; the blank row 11 shows that "DE" is dropped and not
  // wrapped.
  screen.PutText(10, 78, "ABCDE", 0x1F);
  EXPECT_EQ(screen.RowText(10).substr(77), "ABC");
  EXPECT_EQ(screen.RowText(11), std::string(80, ' '));
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 4);
}

}  // namespace
}  // namespace kestravo
