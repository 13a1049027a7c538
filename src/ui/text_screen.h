// The PC's 80 x 25 text screen as a pure model: cells, cursor, the colours
// that printing uses, and the BIOS-level operations the program relies on.
// Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/screen_image.h"
#include "terminal/scroll_record.h"

namespace kestravo {

// Attribute for a foreground of 0 to 31 (16 and above blink) on a background
// of 0 to 7, as printing uses it.
uint8_t PrintAttr(int foreground, int background);

class TextScreen {
 public:
  const ScreenImage& Image() const { return image_; }

  // Fills the screen with blanks in the current colours; cursor to 1,1.
  void Clear();
  // Places the cursor; values outside the screen are brought onto it.
  void Locate(int row, int col);
  // Foreground 0..31 (16 and above blinking), background 0..7.
  void SetColor(int foreground, int background);
  uint8_t CurrentAttr() const { return attr_; }
  void SetCurrentAttr(uint8_t attr) { attr_ = attr; }

  // Prints at the cursor in the current colours, acting on the control
  // codes 7, 8, 9, 10, 11, 12, 13 and 28 to 31; past column 80 it wraps,
  // and a new line on row 25 scrolls the screen up. A line end is a new line.
  void Print(std::string_view text, bool lineEnd = false);

  // Cells written directly, the cursor not moving; clipped at column 80.
  void PutCell(int row, int col, uint8_t ch, uint8_t attr);
  void PutText(int row, int col, std::string_view text, uint8_t attr);
  void Fill(int row, int col, int count, uint8_t ch, uint8_t attr);
  uint8_t CharAt(int row, int col) const { return image_.At(row, col).ch; }
  uint8_t AttrAt(int row, int col) const { return image_.At(row, col).attr; }
  Cell CellAt(int row, int col) const { return image_.At(row, col); }

  // Scrolls the rectangle by one line, the uncovered line blank in fillAttr
  // (the video BIOS's scroll up and scroll down). Each scroll is also noted
  // in Scrolls().
  void ScrollUp(int top, int left, int bottom, int right, uint8_t fillAttr);
  void ScrollDown(int top, int left, int bottom, int right, uint8_t fillAttr);
  // The latest scrolls, for a console to repeat on the terminal.
  const ScrollRecord& Scrolls() const { return scrolls_; }

  int CursorRow() const { return image_.cursorRow; }
  int CursorCol() const { return image_.cursorCol; }
  void ShowCursor(bool visible) { image_.cursorVisible = visible; }
  bool CursorVisible() const { return image_.cursorVisible; }
  void SetCursorShape(int firstScanLine, int lastScanLine);
  int ScanFirst() const { return image_.scanFirst; }
  int ScanLast() const { return image_.scanLast; }

  void Bell() { ++bells_; }
  int BellCount() const { return bells_; }

  // Row text of 80 characters, code page 437 bytes (for tests and dumps).
  std::string RowText(int row) const;

 private:
  void NewLine();
  void PrintChar(uint8_t ch);

  ScreenImage image_{};
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  ScrollRecord scrolls_;
};

}  // namespace kestravo
