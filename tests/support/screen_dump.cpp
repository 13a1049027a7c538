/*
 * Turns screens into text a test can compare, with rows and columns counted from 1. The
 * whole-screen dumps are the row dumps over the full height, and ScreenOf rebuilds a screen from
 * an image so that the same dumps serve both.
 */
#include "support/screen_dump.h"

#include "terminal/cp437.h"

namespace kestravo::test {

std::string ScreenRows(const TextScreen& screen, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    // A glyph may take several bytes in UTF-8, so a byte offset in this text is not a column.
    out += Cp437ToUtf8(screen.RowText(r));
    if (r != last) out += '\n';
  }
  return out;
}

std::string ScreenText(const TextScreen& screen) {
  return ScreenRows(screen, 1, kScreenRows);
}

std::string AttrRows(const TextScreen& screen, const std::map<uint8_t, char>& legend, int first,
                     int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      auto it = legend.find(screen.AttrAt(r, c));
      // One byte per cell keeps offsets exact: with `first` 1, row 3, column 5 is at 2 * 81 + 4 =
      // 166.
      out += it == legend.end() ? '?' : it->second;
    }
    if (r != last) out += '\n';
  }
  return out;
}

std::string AttrMap(const TextScreen& screen, const std::map<uint8_t, char>& legend) {
  return AttrRows(screen, legend, 1, kScreenRows);
}

TextScreen ScreenOf(const ScreenImage& image) {
  TextScreen screen;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int col = 1; col <= kScreenCols; ++col)
      screen.PutCell(r, col, image.At(r, col).ch, image.At(r, col).attr);
  screen.Locate(image.cursorRow, image.cursorCol);
  screen.ShowCursor(image.cursorVisible);
  screen.SetCursorShape(image.scanFirst, image.scanLast);
  return screen;
}

std::string RowSlice(const ScreenImage& image, int row, int col, int length) {
  std::string out;
  // Clipped at the right edge: 5 cells from column 78 give 3 bytes.
  for (int c = col; c < col + length && c <= kScreenCols; ++c)
    out += static_cast<char>(image.At(row, c).ch);
  return out;
}

int RunOf(const ScreenImage& image, int row, int col, uint8_t attr) {
  // Stays 0 when the first cell differs or `col` is past the edge.
  int n = 0;
  while (col + n <= kScreenCols && image.At(row, col + n).attr == attr) ++n;
  return n;
}

}  // namespace kestravo::test
