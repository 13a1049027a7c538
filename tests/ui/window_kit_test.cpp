/*
 * Opens windows on a TextScreen through WindowKit and compares the cells with expected positions
 * or with images taken earlier. WINOPEN may move or shrink a window to fit, draws it with its
 * shadow and makes it the current one; the print, title and clear calls then work on that window,
 * and WINREMOVE brings back what it covered. Windows therefore close in the reverse order of
 * opening. Many tests begin with a patterned or dotted screen so that a cell touched by mistake
 * shows.
 */
#include "ui/window_kit.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/screen_dump.h"

namespace kestravo {
namespace {

// Every cell a letter and an attribute that differ from their neighbours, so
// a cell restored from the wrong place or not at all shows.
void FillWithPattern(TextScreen& screen) {
  // Going right changes the letter by 1 and going down by 7, modulo 26, and the attributes step by
  // 1 and 3. The attributes run from 0x10 to 0x6F, so the blank screen's 0x07 is not among them.
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      screen.PutCell(r, c, static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                     static_cast<uint8_t>(0x10 + (r * 3 + c) % 0x60));
}

struct Rect {
  int top, left, height, width;
  bool Contains(int r, int c) const {
    return r >= top && r < top + height && c >= left && c < left + width;
  }
};

// The smallest rectangle holding every cell that differs between two images.
Rect ChangedArea(const ScreenImage& before, const ScreenImage& after) {
  // Starting outside the screen on every side lets the first differing cell set all four edges.
  // Equal images leave a height of 0 - 26 + 1 = -25 and a width of -80, so a negative size means
  // that nothing changed.
  int top = kScreenRows + 1, bottom = 0, left = kScreenCols + 1, right = 0;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      if (!(before.At(r, c) == after.At(r, c))) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
  return {top, left, bottom - top + 1, right - left + 1};
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The dump's lines with their trailing blanks cut, so goldens need none.
std::string TrimmedRows(const TextScreen& screen, int first, int last) {
  std::istringstream in(test::ScreenRows(screen, first, last));
  std::string line, out;
  for (bool firstLine = true; std::getline(in, line); firstLine = false)
    out += (firstLine ? "" : "\n") + TrimRight(line);
  return out;
}

// ---------------------------------------------------------------- save and restore

struct OpenCase {
  int top, left, height, width, attr, frame, shadow;
};

TEST(WindowKitSaveRestore, NestedWindowsRestoreEveryCellInTurn) {
  // Windows over each other and across every screen edge, each shadow code,
  // frameless and framed, the whole screen included.
  const std::vector<OpenCase> windows = {
      {3, 5, 10, 40, 0x1F, 2, 2},  {1, 1, 25, 80, 0x07, 1, 0}, {20, 70, 8, 20, 0x4F, 1, 2},
      {0, 0, 5, 10, 0x2E, 17, 3},  {22, 1, 4, 80, 0x30, 0, 1}, {1, 75, 3, 10, 0x5A, 288, 4},
      {10, 30, 1, 12, 0x0F, 0, 2}, {5, 5, 25, 30, 0x71, 8, 1}, {12, 40, 6, 20, 0x1E, 15, 3},
      {24, 79, 2, 2, 0x6C, 4, 4},
  };
  TextScreen screen;
  FillWithPattern(screen);
  WindowKit kit(screen);
  std::vector<ScreenImage> before;
  for (const OpenCase& w : windows) {
    // Image i is the screen just before window i opens, so it has windows 0 to i - 1 on it and
    // must come back when window i is removed.
    before.push_back(screen.Image());
    // WINOPEN takes the frame code by reference and may rewrite it, as it does for 288, so it gets
    // a copy from the constant table.
    int16_t frame = static_cast<int16_t>(w.frame);
    kit.WINOPEN(w.top, w.left, w.height, w.width, w.attr, frame, w.shadow, 1);
    const Window& open = kit.Current();
    // The size is read from the open window because placing may have changed it. The text
    // overwrites the last row with its border, so removal has to restore cells that were written
    // after opening too.
    kit.WPRINT(open.height - 1, 0, std::string(static_cast<size_t>(open.width), '~'));
    kit.TITLE(2, "T");
  }
  ASSERT_EQ(kit.WindowCount(), static_cast<int>(windows.size()));
  for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) {
    SCOPED_TRACE("removing window " + std::to_string(i));
    kit.WINREMOVE();
    EXPECT_EQ(kit.WindowCount(), i);
    EXPECT_TRUE(screen.Image() == before[i]);
  }
}

struct ShadowCase {
  int shadow;
  // The shadow's row with its columns, and its column with its rows.
  int row, rowFrom, rowTo;
  int col, colFrom, colTo;
};

// Codes 1 and 2 put the shadow below the window, to the left and to the right, and codes 3 and 4
// above it, in the same order. For code 2 the row is 13 + 1 = 14 and the columns 20 to 25 move one
// right to 21 to 26; the column is 26, with rows 10 to 13 moved down to 11 to 14.
TEST(WindowKitSaveRestore, ShadowCoversOneRowAndOneColumnOffsetByOne) {
  // Window rows 10 to 13, columns 20 to 25.
  const std::vector<ShadowCase> cases = {
      {1, 14, 19, 24, 19, 11, 14},
      {2, 14, 21, 26, 26, 11, 14},
      {3, 9, 19, 24, 19, 9, 12},
      {4, 9, 21, 26, 26, 9, 12},
  };
  const Rect window{10, 20, 4, 6};
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE("shadow " + std::to_string(c.shadow));
    TextScreen screen;
    FillWithPattern(screen);
    const ScreenImage pattern = screen.Image();
    WindowKit kit(screen);
    int16_t frame = 1;
    kit.WINOPEN(window.top, window.left, window.height, window.width, 0x1F, frame, c.shadow, 0);
    int shadowCells = 0;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int col = 1; col <= kScreenCols; ++col) {
        const bool inShadow = (r == c.row && col >= c.rowFrom && col <= c.rowTo) ||
                              (col == c.col && r >= c.colFrom && r <= c.colTo);
        const Cell cell = screen.CellAt(r, col);
        if (window.Contains(r, col)) {
          EXPECT_EQ(cell.attr, 0x1F) << r << "," << col;
        } else if (inShadow) {
          ++shadowCells;
          EXPECT_EQ(cell, (Cell{' ', kShadowAttr})) << r << "," << col;
        } else {
          EXPECT_EQ(cell, pattern.At(r, col)) << r << "," << col;
        }
      }
    }
    // The row and the column share their corner cell, which the loop counts once: 6 + 4 - 1 = 9.
    EXPECT_EQ(shadowCells, 6 + 4 - 1);
    kit.WINREMOVE();
    EXPECT_TRUE(screen.Image() == pattern);
  }
}

TEST(WindowKitSaveRestore, CellsBesideTheShadowKeepWhatWasWrittenThere) {
  // The lower-right shadow leaves the cell below the window's bottom-left
  // corner and the one right of its top-right corner alone; removing the
  // window must not put old contents back there.
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  // The window takes rows 5 to 8 and columns 10 to 19. Its shadow takes row 9 from column 11 to 20
  // and column 20 from row 6 to 9, so (9,10) and (5,20) lie just outside both.
  kit.WINOPEN(5, 10, 4, 10, 0x1F, frame, 2, 0);
  screen.PutCell(9, 10, 'x', 0x70);
  screen.PutCell(5, 20, 'y', 0x70);
  kit.WINREMOVE();
  EXPECT_EQ(screen.CellAt(9, 10), (Cell{'x', 0x70}));
  EXPECT_EQ(screen.CellAt(5, 20), (Cell{'y', 0x70}));
  EXPECT_EQ(screen.CellAt(9, 11), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.CellAt(6, 20), (Cell{' ', 0x07}));
}

TEST(WindowKitSaveRestore, PrintsGoToTheWindowBeforeOnceTheNewestIsRemoved) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 1;
  kit.WINOPEN(2, 2, 10, 30, 0x1F, frame, 0, 0);
  kit.WINOPEN(15, 40, 5, 20, 0x4F, frame, 0, 0);
  EXPECT_EQ(kit.Current().top, 15);
  kit.WINREMOVE();
  EXPECT_EQ(kit.Current().top, 2);
  // With the second window gone, offset (1,1) counts from the first window's corner at (2,2), and
  // the print takes that window's colour, 0x1F, at row 3, column 3.
  kit.WPRINT(1, 1, "here");
  EXPECT_EQ(screen.RowText(3).substr(2, 4), "here");
  EXPECT_EQ(screen.AttrAt(3, 3), 0x1F);
}

// ---------------------------------------------------------------- placement

struct PlacementCase {
  const char* name;
  int top, left, height, width, shadow;
  int wantTop, wantLeft, wantHeight, wantWidth;
};

// The size is held to 1 to 25 rows and 1 to 80 columns, and the window moves just far enough to
// fit with its shadow. Rows 20 to 25 with a lower shadow would need row 26, so the top becomes 19;
// left 61 with width 20 and a right shadow would need column 81, so the left becomes 60. When the
// window fills a whole direction, the shadow is cut off there instead and the window stays at 1.
TEST(WindowKitPlacement, MovesOnlyWindowsThatDoNotFit) {
  const std::vector<PlacementCase> cases = {
      {"fits", 5, 10, 6, 20, 0, 5, 10, 6, 20},
      {"fits with lower-left shadow", 5, 10, 6, 20, 1, 5, 10, 6, 20},
      {"fits with upper-right shadow", 5, 10, 6, 20, 4, 5, 10, 6, 20},
      {"dial menu at row 1 with lower shadow", 1, 11, 22, 63, 2, 1, 11, 22, 63},
      {"top 0 becomes 1", 0, 10, 6, 20, 0, 1, 10, 6, 20},
      {"negative left becomes 1", 5, -5, 6, 20, 0, 5, 1, 6, 20},
      {"past row 25 moves up", 22, 10, 6, 20, 0, 20, 10, 6, 20},
      {"past column 80 moves left", 5, 70, 6, 20, 0, 5, 61, 6, 20},
      {"past both corners", 24, 79, 3, 3, 0, 23, 78, 3, 3},
      {"ends on row 25 and column 80", 20, 61, 6, 20, 0, 20, 61, 6, 20},
      {"lower-left shadow at column 1", 5, 1, 6, 20, 1, 5, 2, 6, 20},
      {"upper-left shadow at column 1", 5, 1, 6, 20, 3, 5, 2, 6, 20},
      {"left 0 with left shadow", 5, 0, 6, 20, 1, 5, 2, 6, 20},
      {"right shadow at column 1 stays", 5, 1, 6, 20, 2, 5, 1, 6, 20},
      {"lower shadow below row 25", 20, 10, 6, 20, 2, 19, 10, 6, 20},
      {"upper shadow above row 1", 1, 10, 6, 20, 3, 2, 10, 6, 20},
      {"upper-right shadow above row 1", 1, 10, 6, 20, 4, 2, 10, 6, 20},
      {"right shadow past column 80", 5, 61, 6, 20, 2, 5, 60, 6, 20},
      {"full width, right shadow clipped", 5, 1, 6, 80, 2, 5, 1, 6, 80},
      {"full width, left shadow clipped", 5, 1, 6, 80, 1, 5, 1, 6, 80},
      {"full height, lower-left shadow", 1, 1, 25, 10, 1, 1, 2, 25, 10},
      {"larger than the screen", 3, 3, 30, 100, 0, 1, 1, 25, 80},
      {"empty size becomes one cell", 5, 5, 0, -3, 0, 5, 5, 1, 1},
      {"unknown shadow code moves nothing", 5, 1, 6, 20, 7, 5, 1, 6, 20},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    WindowKit kit(screen);
    int16_t frame = 2;
    kit.WINOPEN(c.top, c.left, c.height, c.width, 0x1F, frame, c.shadow, 0);
    const Window& w = kit.Current();
    EXPECT_EQ(w.top, c.wantTop);
    EXPECT_EQ(w.left, c.wantLeft);
    EXPECT_EQ(w.height, c.wantHeight);
    EXPECT_EQ(w.width, c.wantWidth);
    // The frame is drawn where the window was placed.
    if (c.wantHeight > 1 && c.wantWidth > 1) {
      // 201 and 188 are the top-left and bottom-right corners of frame code 2. A window of one
      // cell has no room for both, so the check leaves it out.
      EXPECT_EQ(screen.CharAt(c.wantTop, c.wantLeft), 201);
      EXPECT_EQ(screen.CharAt(c.wantTop + c.wantHeight - 1, c.wantLeft + c.wantWidth - 1), 188);
    }
    kit.WINREMOVE();
    EXPECT_TRUE(screen.Image() == ScreenImage{});
  }
}

// ---------------------------------------------------------------- frames

struct FrameCase {
  int code;
  // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
  std::vector<uint8_t> chars;
  int codeAfter;
};

// Codes 1 to 16 pick a fixed set of characters; 17 and the undefined 18 and 255 draw a blank frame
// and come back unchanged. When the high byte is not zero, the low byte is used as the character
// on all sides and the code comes back as 17: 288 is 0x0120, character 0x20, and -549 is 0xFDDB,
// character 0xDB or 219.
TEST(WindowKitFrames, EachCodeDrawsItsCharacters) {
  const std::vector<FrameCase> cases = {
      {1, {218, 196, 191, 179, 179, 192, 196, 217}, 1},
      {2, {201, 205, 187, 186, 186, 200, 205, 188}, 2},
      {3, {214, 196, 183, 186, 186, 211, 196, 189}, 3},
      {4, {213, 205, 184, 179, 179, 212, 205, 190}, 4},
      {5, {176, 176, 176, 176, 176, 176, 176, 176}, 5},
      {6, {177, 177, 177, 177, 177, 177, 177, 177}, 6},
      {7, {178, 178, 178, 178, 178, 178, 178, 178}, 7},
      {8, {219, 219, 219, 219, 219, 219, 219, 219}, 8},
      {9, {223, 223, 223, ' ', ' ', ' ', ' ', ' '}, 9},
      {10, {223, 223, 223, ' ', ' ', 220, 220, 220}, 10},
      {11, {196, 196, 196, ' ', ' ', 196, 196, 196}, 11},
      {12, {205, 205, 205, ' ', ' ', 205, 205, 205}, 12},
      {13, {179, ' ', 179, 179, 179, 179, ' ', 179}, 13},
      {14, {186, ' ', 186, 186, 186, 186, ' ', 186}, 14},
      {15, {17, 196, 191, 179, 179, 192, 196, 217}, 15},
      {16, {17, 205, 187, 186, 186, 200, 205, 188}, 16},
      {17, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 17},
      {18, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 18},  // undefined: drawn as 17
      {255, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 255},
      {288, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 17},  // 256 + blank
      {256 + '*', {'*', '*', '*', '*', '*', '*', '*', '*'}, 17},
      {-256 * 3 + 219, {219, 219, 219, 219, 219, 219, 219, 219}, 17},  // 16-bit 0xFDDB
  };
  // Rows 3 to 7, columns 3 to 10, on a screen of dots so blanks show.
  for (const FrameCase& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.code));
    TextScreen screen;
    for (int r = 1; r <= kScreenRows; ++r) screen.Fill(r, 1, kScreenCols, '.', 0x07);
    WindowKit kit(screen);
    int16_t frame = static_cast<int16_t>(c.code);
    kit.WINOPEN(3, 3, 5, 8, 0x1F, frame, 0, 0);
    EXPECT_EQ(frame, c.codeAfter);
    EXPECT_TRUE(kit.Current().framed());
    const std::vector<uint8_t> got = {
        screen.CharAt(3, 3),  screen.CharAt(3, 6), screen.CharAt(3, 10), screen.CharAt(5, 3),
        screen.CharAt(5, 10), screen.CharAt(7, 3), screen.CharAt(7, 6),  screen.CharAt(7, 10)};
    EXPECT_EQ(got, c.chars);
    // Whole edges, not only their middles.
    for (int col = 4; col <= 9; ++col) {
      EXPECT_EQ(screen.CharAt(3, col), c.chars[1]) << col;
      EXPECT_EQ(screen.CharAt(7, col), c.chars[6]) << col;
    }
    for (int r = 4; r <= 6; ++r) {
      EXPECT_EQ(screen.CharAt(r, 3), c.chars[3]) << r;
      EXPECT_EQ(screen.CharAt(r, 10), c.chars[4]) << r;
      EXPECT_EQ(TrimRight(screen.RowText(r).substr(3, 6)), "") << r;  // interior
    }
    const Rect window{3, 3, 5, 8};
    for (int r = 1; r <= kScreenRows; ++r)
      for (int col = 1; col <= kScreenCols; ++col)
        EXPECT_EQ(screen.CellAt(r, col).attr == 0x1F, window.Contains(r, col)) << r << "," << col;
    EXPECT_EQ(ChangedArea(ScreenImage{}, screen.Image()).height, kScreenRows);
    EXPECT_EQ(screen.RowText(2), std::string(kScreenCols, '.'));
    EXPECT_EQ(screen.RowText(8), std::string(kScreenCols, '.'));
    EXPECT_EQ(screen.RowText(5).substr(10), std::string(kScreenCols - 10, '.'));
  }
}

TEST(WindowKitFrames, CodeZeroIsFramelessAndBlanksTheWholeWindow) {
  TextScreen screen;
  for (int r = 1; r <= kScreenRows; ++r) screen.Fill(r, 1, kScreenCols, '.', 0x07);
  WindowKit kit(screen);
  int16_t frame = 0;
  kit.WINOPEN(3, 3, 3, 8, 0x70, frame, 0, 0);
  EXPECT_FALSE(kit.Current().framed());
  for (int r = 3; r <= 5; ++r) {
    // Two dots, eight blanks for columns 3 to 10 and two dots again: without a frame the outer
    // rows and columns are blanked too.
    EXPECT_EQ(screen.RowText(r).substr(0, 12), "..        ..") << r;
    EXPECT_EQ(screen.AttrAt(r, 3), 0x70);
    EXPECT_EQ(screen.AttrAt(r, 10), 0x70);
  }
}

TEST(WindowKitFrames, OneRowFramedWindowShowsItsTopBorder) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  kit.WINOPEN(4, 4, 1, 5, 0x1F, frame, 0, 0);
  // Top and bottom border would fall on the same row here, and the top one is what stays visible.
  EXPECT_EQ(TrimRight(test::ScreenRows(screen, 4, 4)), "   ╔═══╗");
}

// ---------------------------------------------------------------- prints

TEST(WindowKitPrint, PositionsCountFromTheWindowsTopLeftCell) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  kit.WINOPEN(5, 10, 6, 20, 0x4F, frame, 0, 0);
  // Parked at the top left so that the last two checks show that window prints leave the cursor
  // alone.
  screen.Locate(1, 1);
  // Offsets are added to the window's top-left cell: 5 + 1 is row 6 and 10 + 2 is column 12.
  // Offset 0 is therefore the border. CWPRINT brings its own colour where WPRINT uses the window's
  // 0x4F.
  kit.CWPRINT(1, 2, 0x1E, "abc");
  kit.WPRINT(2, 1, "def");
  kit.CWPRINT(0, 0, 0x70, "X");  // on the corner itself
  EXPECT_EQ(screen.RowText(6).substr(11, 3), "abc");
  EXPECT_EQ(screen.AttrAt(6, 12), 0x1E);
  EXPECT_EQ(screen.AttrAt(6, 14), 0x1E);
  EXPECT_EQ(screen.RowText(7).substr(10, 3), "def");
  EXPECT_EQ(screen.AttrAt(7, 11), 0x4F);
  EXPECT_EQ(screen.CellAt(5, 10), (Cell{'X', 0x70}));
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(WindowKitPrint, TextRunsOverTheBorderAndStopsAtTheScreenEdge) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 1;
  kit.WINOPEN(5, 70, 4, 8, 0x1F, frame, 0, 0);
  // Starts at column 70 + 2 = 72, so nine characters fit up to column 80. The border at column 77
  // does not stop them.
  kit.WPRINT(1, 2, "0123456789ABCDEF");
  EXPECT_EQ(screen.RowText(6).substr(71), "012345678");
  EXPECT_EQ(screen.RowText(7).substr(0, 8), std::string(8, ' '));  // nothing wrapped
  kit.WPRINT(30, 1, "off the screen");                             // row 35: nothing
  kit.WPRINT(1, -80, "left of the screen");                        // starts at column -10
  // The text starts at 70 - 80 = -10. Its first eleven characters fall on columns -10 to 0 and are
  // dropped, so the blank before the last word comes to column 1.
  EXPECT_EQ(screen.RowText(6).substr(0, 8), " screen ");
  EXPECT_EQ(screen.RowText(6).substr(71), "012345678");
}

// Prints, titles and clearing are quietly ignored without a window, unlike WINREMOVE, which ends
// the program.
TEST(WindowKitPrint, WithNoWindowOpenNothingIsWritten) {
  TextScreen screen;
  WindowKit kit(screen);
  kit.CWPRINT(1, 1, 0x1F, "a");
  kit.WPRINT(1, 1, "b");
  kit.CWCPRINT(1, 0x1F, "c");
  kit.WCPRINT(1, "d");
  kit.TITLE(1, "e");
  kit.CLEAR();
  EXPECT_TRUE(screen.Image() == ScreenImage{});
}

struct CentreCase {
  int left, width, length, wantCol;
};

TEST(WindowKitCentring, StartColumnRoundsHalvesToTheEvenColumn) {
  // left + width / 2 - length / 2, rounded; halves go to the even column.
  const std::vector<CentreCase> cases = {
      {1, 10, 4, 4},     // 4.0
      {1, 10, 3, 4},     // 4.5 -> 4
      {1, 11, 4, 4},     // 4.5 -> 4
      {2, 11, 4, 6},     // 5.5 -> 6
      {2, 10, 3, 6},     // 5.5 -> 6
      {1, 11, 3, 5},     // 5.0
      {10, 21, 4, 18},   // 18.5 -> 18
      {10, 20, 5, 18},   // 17.5 -> 18
      {11, 63, 20, 32},  // 32.5 -> 32
      {11, 63, 21, 32},  // 32.0
      {5, 6, 12, 2},     // longer than the window: 2.0
      {4, 7, 12, 2},     // 1.5 -> 2
  };
  for (const CentreCase& c : cases) {
    SCOPED_TRACE("left " + std::to_string(c.left) + " width " + std::to_string(c.width) +
                 " length " + std::to_string(c.length));
    TextScreen screen;
    WindowKit kit(screen);
    int16_t frame = 0;
    // Frameless, so the marks from the text are the only characters in the row besides blanks. Row
    // offset 1 below top 10 is screen row 11.
    kit.WINOPEN(10, c.left, 3, c.width, 0x70, frame, 0, 0);
    const std::string text(static_cast<size_t>(c.length), '#');
    kit.CWCPRINT(1, 0x1E, text);
    const std::string row = screen.RowText(11);
    EXPECT_EQ(static_cast<int>(row.find('#')) + 1, c.wantCol);
    // The last mark shows that a text longer than the window is neither cut nor wrapped: 12
    // characters in a 6-column window run from column 2 to 13.
    EXPECT_EQ(static_cast<int>(row.rfind('#')) + 1, c.wantCol + c.length - 1);
    EXPECT_EQ(screen.AttrAt(11, c.wantCol), 0x1E);
    kit.WCPRINT(2, text);
    EXPECT_EQ(static_cast<int>(screen.RowText(12).find('#')) + 1, c.wantCol);
    EXPECT_EQ(screen.AttrAt(12, c.wantCol), 0x70);
  }
}

TEST(WindowKitCentring, TextStartingLeftOfTheScreenIsClipped) {
  // 1 + 2 - 4.5 = -1.5, to the even -2: the first three characters fall off.
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 0;
  kit.WINOPEN(1, 1, 1, 4, 0x07, frame, 0, 0);
  kit.CWCPRINT(0, 0x07, "ABCDEFGHI");
  EXPECT_EQ(TrimRight(screen.RowText(1)), "DEFGHI");
}

struct TitleCase {
  int position;
  int row, col;
  bool down;  // written down a border
};

// Positions 1 to 3 lie on the top border and 4 to 6 on the bottom one: two columns in from the
// left corner, centred, and ending two columns before the right corner, so 30 - 2 - 4 + 1 = 25.
// The centre is 10 + 21 / 2 - 4 / 2 = 18.5, rounded to 18. Positions 7 and 8 run down the left and
// right borders from the row below the corner.
TEST(WindowKitTitle, EachPositionPlacesTheTextInTheFrame) {
  // Rows 5 to 11, columns 10 to 30; "ABCD".
  const std::vector<TitleCase> cases = {
      {1, 5, 12, false},  {2, 5, 18, false},  {3, 5, 25, false}, {4, 11, 12, false},
      {5, 11, 18, false}, {6, 11, 25, false}, {7, 6, 10, true},  {8, 6, 30, true},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position));
    TextScreen screen;
    WindowKit kit(screen);
    int16_t frame = 2;
    kit.WINOPEN(5, 10, 7, 21, 0x4F, frame, 0, 0);
    const ScreenImage bare = screen.Image();
    kit.TITLE(c.position, "ABCD");
    for (int i = 0; i < 4; ++i) {
      const int r = c.down ? c.row + i : c.row;
      const int col = c.down ? c.col : c.col + i;
      EXPECT_EQ(screen.CellAt(r, col), (Cell{static_cast<uint8_t>('A' + i), 0x4F})) << i;
    }
    // The four letters were found above, so a changed area of 4 cells leaves no room for any other
    // change.
    const Rect changed = ChangedArea(bare, screen.Image());
    EXPECT_EQ(changed.height * changed.width, 4);
  }
}

TEST(WindowKitTitle, UnknownPositionAndEmptyTextLeaveTheFrame) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  kit.WINOPEN(5, 10, 7, 21, 0x4F, frame, 0, 0);
  const ScreenImage bare = screen.Image();
  kit.TITLE(0, "ABCD");
  kit.TITLE(9, "ABCD");
  kit.TITLE(2, "");
  EXPECT_TRUE(screen.Image() == bare);
}

TEST(WindowKitClear, FramedWindowsKeepTheirFrame) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  kit.WINOPEN(5, 10, 5, 12, 0x4F, frame, 2, 0);
  kit.TITLE(2, "T");
  // Taken after the title is written, so CLEAR has to keep title, frame and shadow and blank just
  // the 3 by 10 interior in the window's colour.
  const ScreenImage fresh = screen.Image();
  for (int r = 1; r <= 3; ++r) kit.CWPRINT(r, 1, 0x1E, "XXXXXXXXXX");  // the whole interior
  kit.CLEAR();
  EXPECT_TRUE(screen.Image() == fresh);
}

TEST(WindowKitClear, FramelessWindowsAreBlankedWhole) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 0;
  kit.WINOPEN(5, 10, 2, 6, 0x70, frame, 0, 0);
  const ScreenImage fresh = screen.Image();
  kit.CWPRINT(0, 0, 0x1F, "ABCDEF");
  kit.CWPRINT(1, 0, 0x1F, "GHIJKL");
  kit.CLEAR();
  EXPECT_TRUE(screen.Image() == fresh);
}

// ---------------------------------------------------------------- colours

struct AttrCase {
  int16_t fg, bg;
  int16_t want, fgAfter, bgAfter;
};

// The foreground is taken modulo 32 and the background modulo 8, and both are written back. A 16
// in the foreground becomes the blink bit, so 20 on 4 is 0x80 + 0x40 + 4 = 0xC4. Negative values
// wrap as well: -17 becomes 15 and -4 becomes 4. A combined result of exactly 8 turns into 7 while
// the foreground stays 8; 8 on 1 keeps 0x18.
TEST(WindowKitMakeAttr, ReducesWritesBackAndCombines) {
  const std::vector<AttrCase> cases = {
      {15, 4, 0x4F, 15, 4},  {15, 5, 0x5F, 15, 5}, {15, 1, 0x1F, 15, 1},  {15, 0, 0x0F, 15, 0},
      {0, 0, 0x00, 0, 0},    {7, 0, 0x07, 7, 0},   {8, 0, 0x07, 8, 0},  // a result of 8 becomes 7
      {8, 1, 0x18, 8, 1},    {30, 0, 0x8E, 30, 0},                      // blinking yellow
      {16, 0, 0x80, 16, 0},  {31, 7, 0xFF, 31, 7}, {20, 4, 0xC4, 20, 4},  {47, 4, 0x4F, 15, 4},
      {15, 12, 0x4F, 15, 4}, {40, 0, 0x07, 8, 0},  {-1, -1, 0xFF, 31, 7}, {-17, -4, 0x4F, 15, 4},
      {32, 8, 0x00, 0, 0},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg));
    int16_t fg = c.fg, bg = c.bg;
    EXPECT_EQ(MAKEATTR(fg, bg), c.want);
    EXPECT_EQ(fg, c.fgAfter);
    EXPECT_EQ(bg, c.bgAfter);
  }
}

// ---------------------------------------------------------------- styles

constexpr Rect kGrowing{5, 10, 8, 30};

// Returns the finished screen after a title has been added. With steps given it hooks the
// animation before WINOPEN runs, counts the steps and, if areas is given too, records what has
// changed after each one. With a null steps no hook is set.
ScreenImage OpenedWithStyle(int style, int* steps, std::vector<Rect>* areas) {
  TextScreen screen;
  FillWithPattern(screen);
  const ScreenImage pattern = screen.Image();
  WindowKit kit(screen);
  if (steps != nullptr) {
    kit.SetAnimationStep([&] {
      ++*steps;
      const Rect area = ChangedArea(pattern, screen.Image());
      if (areas != nullptr) areas->push_back(area);
      // Each step stays inside the window; the shadow comes last.
      EXPECT_GE(area.top, kGrowing.top);
      EXPECT_GE(area.left, kGrowing.left);
      EXPECT_LE(area.top + area.height, kGrowing.top + kGrowing.height);
      EXPECT_LE(area.left + area.width, kGrowing.left + kGrowing.width);
    });
  }
  int16_t frame = 2;
  kit.WINOPEN(kGrowing.top, kGrowing.left, kGrowing.height, kGrowing.width, 0x1F, frame, 2, style);
  kit.TITLE(2, "Grown");
  return screen.Image();
}

TEST(WindowKitStyles, EveryStyleEndsInTheScreenOfStyleZero) {
  const ScreenImage atOnce = OpenedWithStyle(0, nullptr, nullptr);
  int zeroSteps = 0;
  EXPECT_TRUE(OpenedWithStyle(0, &zeroSteps, nullptr) == atOnce);
  EXPECT_EQ(zeroSteps, 0);
  // 42 is past the styles listed before it and still grows, while -1 opens at once like 0. The
  // finished screen is the same for all of them.
  for (int style : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42, -1}) {
    SCOPED_TRACE("style " + std::to_string(style));
    int steps = 0;
    EXPECT_TRUE(OpenedWithStyle(style, &steps, nullptr) == atOnce);
    if (style > 0) {
      EXPECT_GT(steps, 0);
    } else {
      EXPECT_EQ(steps, 0);
    }
    // Without a hook the window appears at once, with the same result.
    EXPECT_TRUE(OpenedWithStyle(style, nullptr, nullptr) == atOnce);
  }
}

struct GrowthCase {
  int style;
  Rect first;  // the area drawn by the first step
  int steps;
};

// Style 1 grows from the middle, 2 to 4 from the top left, top and top right, 5 and 6 from the
// left and right side, 7 to 9 from the bottom left, bottom and bottom right; 11 grows like 1. On
// the right the first 4 columns end at column 39, so they start at 36. Step 8 would be the full 8
// rows, so there are 7 steps before the final drawing.
TEST(WindowKitStyles, WindowsGrowFromTheirSide) {
  // 8 rows of 30: each step one row and 30 / 8 + 1 = 4 columns.
  const std::vector<GrowthCase> cases = {
      {1, {5 + 3, 10 + 13, 1, 4}, 7},  {2, {5, 10, 1, 4}, 7},   {3, {5, 10, 1, 30}, 7},
      {4, {5, 36, 1, 4}, 7},           {5, {5, 10, 8, 4}, 7},   {6, {5, 36, 8, 4}, 7},
      {7, {12, 10, 1, 4}, 7},          {8, {12, 10, 1, 30}, 7}, {9, {12, 36, 1, 4}, 7},
      {11, {5 + 3, 10 + 13, 1, 4}, 7},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    int steps = 0;
    std::vector<Rect> areas;
    OpenedWithStyle(c.style, &steps, &areas);
    EXPECT_EQ(steps, c.steps);
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas[0].top, c.first.top);
    EXPECT_EQ(areas[0].left, c.first.left);
    EXPECT_EQ(areas[0].height, c.first.height);
    EXPECT_EQ(areas[0].width, c.first.width);
    for (size_t i = 1; i < areas.size(); ++i) {  // each step covers the one before
      EXPECT_LE(areas[i].top, areas[i - 1].top);
      EXPECT_LE(areas[i].left, areas[i - 1].left);
      EXPECT_GE(areas[i].height, areas[i - 1].height);
      EXPECT_GE(areas[i].width, areas[i - 1].width);
    }
  }
}

TEST(WindowKitStyles, ColumnsPerStepFollowTheWindowsShape) {
  // 10 rows of 20 grow 20 / 10 + 1 = 3 columns a step; 2 rows of 60 are
  // held to 4 columns a step.
  struct Case {
    int height, width;
    std::vector<int> widths;
  };
  // A step that would complete the window is not counted, as that is the final drawing. In the
  // first case the columns are full at 20 and the rows go on alone to 9; in the second the 2 rows
  // are full first and the columns go on to 56, the next step being 60. The third grows 2 / 3 + 1
  // = 1 column a step.
  const std::vector<Case> cases = {
      {10, 20, {3, 6, 9, 12, 15, 18, 20, 20, 20}},
      {2, 60, {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56}},
      {3, 2, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " x " + std::to_string(c.width));
    TextScreen screen;
    FillWithPattern(screen);
    const ScreenImage pattern = screen.Image();
    WindowKit kit(screen);
    std::vector<int> widths;
    kit.SetAnimationStep([&] { widths.push_back(ChangedArea(pattern, screen.Image()).width); });
    int16_t frame = 1;
    kit.WINOPEN(2, 2, c.height, c.width, 0x1F, frame, 0, 2);
    EXPECT_EQ(widths, c.widths);
  }
}

// ---------------------------------------------------------------- golden

TEST(WindowKitGolden, FramedWindowWithShadowAndTitle) {
  TextScreen screen;
  WindowKit kit(screen);
  int16_t frame = 2;
  kit.WINOPEN(2, 5, 6, 30, 0x4F, frame, 2, 1);
  kit.TITLE(2, " Kestravo ");
  kit.WPRINT(1, 2, "First line");
  kit.CWPRINT(2, 2, 0x1E, "Second");
  EXPECT_EQ(TrimmedRows(screen, 1, 9), R"(
    ╔═════════ Kestravo ═════════╗
    ║ First line                 ║
    ║ Second                     ║
    ║                            ║
    ║                            ║
    ╚════════════════════════════╝

)");
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x4F, 'W'}, {0x1E, 'Y'}, {0x88, '#'}};
  EXPECT_EQ(test::AttrRows(screen, legend, 1, 9),
            R"(................................................................................
....WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW..............................................
....WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW#.............................................
....WWYYYYYYWWWWWWWWWWWWWWWWWWWWWW#.............................................
....WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW#.............................................
....WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW#.............................................
....WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW#.............................................
.....##############################.............................................
................................................................................)");
}

// ---------------------------------------------------------------- limits

TEST(WindowKitLimits, ThirtyWindowsOpen) {
  TextScreen screen;
  WindowKit kit(screen);
  for (int i = 0; i < kMaxWindows; ++i) {
    int16_t frame = 1;
    kit.WINOPEN(1 + i % 20, 1 + i * 2, 5, 10, 0x1F, frame, 2, 0);
  }
  EXPECT_EQ(kit.WindowCount(), 30);
  for (int i = 0; i < kMaxWindows; ++i) kit.WINREMOVE();
  EXPECT_TRUE(screen.Image() == ScreenImage{});
}

// EXPECT_EXIT runs the block in a child process, because the program itself is ended, with status
// 1. The message is matched against standard error as a pattern, so its full stop is escaped. The
// loop's <= opens one window more than kMaxWindows.
TEST(WindowKitDeathTest, ThirtyFirstWindowEndsTheProgram) {
  EXPECT_EXIT(
      {
        TextScreen screen;
        WindowKit kit(screen);
        for (int i = 0; i <= kMaxWindows; ++i) {
          int16_t frame = 1;
          kit.WINOPEN(1, 1, 5, 10, 0x1F, frame, 0, 0);
        }
      },
      ::testing::ExitedWithCode(1), "Too many windows\\.");
}

TEST(WindowKitDeathTest, RemovingWithNoWindowOpenEndsTheProgram) {
  EXPECT_EXIT(
      {
        TextScreen screen;
        WindowKit kit(screen);
        kit.WINREMOVE();
      },
      ::testing::ExitedWithCode(1), "No window to remove\\.");
  // One window is opened and removed first, so the count has to fall back to zero for the second
  // removal to be refused.
  EXPECT_EXIT(
      {
        TextScreen screen;
        WindowKit kit(screen);
        int16_t frame = 1;
        kit.WINOPEN(1, 1, 5, 10, 0x1F, frame, 0, 0);
        kit.WINREMOVE();
        kit.WINREMOVE();
      },
      ::testing::ExitedWithCode(1), "No window to remove\\.");
}

}  // namespace
}  // namespace kestravo
