/*
 * Keeps the screen as an in-memory image that is changed in two ways. Printing sends each byte
 * through PrintChar, which moves the cursor and uses the current attribute; the direct cell
 * writers take their own position and attribute and leave both alone. Both scrolls alter the image
 * and then add a step to the scroll record, so a print that wraps on the bottom row is recorded
 * too.
 */
#include "ui/text_screen.h"

#include <algorithm>

namespace kestravo {

uint8_t PrintAttr(int foreground, int background) {
  // The masks wrap larger values instead of clamping them: background 9 becomes 1. Foreground 14
  // on background 1 gives 0x1E.
  const int fg = foreground & 31;
  const int bg = background & 7;
  return static_cast<uint8_t>((fg & kBlink ? 0x80 : 0) | (bg << 4) | (fg & 15));
}

void TextScreen::Clear() {
  image_.cells.fill(Cell{' ', attr_});
  image_.cursorRow = 1;
  image_.cursorCol = 1;
}

void TextScreen::Locate(int row, int col) {
  image_.cursorRow = std::clamp(row, 1, kScreenRows);
  image_.cursorCol = std::clamp(col, 1, kScreenCols);
}

void TextScreen::SetColor(int foreground, int background) {
  attr_ = PrintAttr(foreground, background);
}

void TextScreen::SetCursorShape(int firstScanLine, int lastScanLine) {
  image_.scanFirst = std::clamp(firstScanLine, 0, 7);
  image_.scanLast = std::clamp(lastScanLine, 0, 7);
}

void TextScreen::NewLine() {
  image_.cursorCol = 1;
  if (image_.cursorRow < kScreenRows) {
    ++image_.cursorRow;
  } else {
    ScrollUp(1, 1, kScreenRows, kScreenCols, attr_);
  }
}

void TextScreen::PrintChar(uint8_t ch) {
  int& row = image_.cursorRow;
  int& col = image_.cursorCol;
  switch (ch) {
    case kBellChar:
      Bell();
      return;
    case kBackspaceChar:
      // In column 1 the cursor stays and that column's cell is blanked; the row above is never
      // reached.
      if (col > 1) --col;
      image_.At(row, col) = Cell{' ', attr_};
      return;
    case kTabChar:
      // The body runs first, so a tab on a stop still moves: column 9 goes to 17, column 3 to 9.
      // From column 73 on, the blanks wrap to column 1, which ends the loop.
      do {
        PrintChar(' ');
      } while (col != 1 && (col - 1) % kTabWidth != 0);
      return;
    case kLineFeedChar:
    case kCarriageReturnChar:
      NewLine();
      return;
    case kHomeChar:
      row = 1;
      col = 1;
      return;
    case kClearScreenChar:
      Clear();
      return;
    case kCursorRightChar:
      if (col < kScreenCols) {
        ++col;
      } else if (row < kScreenRows) {
        col = 1;
        ++row;
      }
      return;
    case kCursorLeftChar:
      if (col > 1) {
        --col;
      } else if (row > 1) {
        col = kScreenCols;
        --row;
      }
      return;
    case kCursorUpChar:
      if (row > 1) --row;
      return;
    case kCursorDownChar:
      if (row < kScreenRows) ++row;
      return;
    default:
      image_.At(row, col) = Cell{ch, attr_};
      if (col < kScreenCols) {
        ++col;
      } else {
        // The wrap comes at once, not with the next character, so filling row 25, column 80
        // scrolls the screen.
        NewLine();
      }
      return;
  }
}

void TextScreen::Print(std::string_view text, bool lineEnd) {
  for (char c : text) PrintChar(static_cast<uint8_t>(c));
  if (lineEnd) NewLine();
}

void TextScreen::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  // Cells off any edge are dropped, not wrapped: a Fill of 5 from column 78 writes 78, 79 and 80.
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  image_.At(row, col) = Cell{ch, attr};
}

void TextScreen::PutText(int row, int col, std::string_view text, uint8_t attr) {
  for (char c : text) PutCell(row, col++, static_cast<uint8_t>(c), attr);
}

void TextScreen::Fill(int row, int col, int count, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < count; ++i) PutCell(row, col + i, ch, attr);
}

void TextScreen::ScrollUp(int top, int left, int bottom, int right, uint8_t fillAttr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kScreenRows);
  right = std::min(right, kScreenCols);
  // An empty rectangle changes nothing and records no step.
  if (top > bottom || left > right) return;
  const int width = right - left + 1;
  // Going down from the top, each row is copied before it is overwritten.
  for (int r = top; r < bottom; ++r)
    std::copy_n(&image_.At(r + 1, left), width, &image_.At(r, left));
  std::fill_n(&image_.At(bottom, left), width, Cell{' ', fillAttr});
  scrolls_.Add(ScrollStep{top, bottom, true, fillAttr});
}

void TextScreen::ScrollDown(int top, int left, int bottom, int right, uint8_t fillAttr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kScreenRows);
  right = std::min(right, kScreenCols);
  if (top > bottom || left > right) return;
  const int width = right - left + 1;
  // Going up from the bottom, for the same reason: the other order would repeat the top row
  // throughout.
  for (int r = bottom; r > top; --r)
    std::copy_n(&image_.At(r - 1, left), width, &image_.At(r, left));
  std::fill_n(&image_.At(top, left), width, Cell{' ', fillAttr});
  scrolls_.Add(ScrollStep{top, bottom, false, fillAttr});
}

std::string TextScreen::RowText(int row) const {
  std::string text(kScreenCols, ' ');
  for (int c = 1; c <= kScreenCols; ++c) text[c - 1] = static_cast<char>(image_.At(row, c).ch);
  return text;
}

}  // namespace kestravo
