// The PC's 80 x 25 text screen as a pure model: cells, cursor, the colours
// that printing uses, and the BIOS-level operations the program relies on.
// Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/pc_colors.h"
#include "terminal/screen_image.h"
#include "terminal/scroll_record.h"

namespace kestravo {

// The control codes that printing acts on; every other code is a character
// to show.
inline constexpr char kBellChar = 7;             // rings the bell
inline constexpr char kBackspaceChar = 8;        // back one column, and blanks it
inline constexpr char kTabChar = 9;              // blanks up to the next tab stop
inline constexpr char kLineFeedChar = 10;        // a new line
inline constexpr char kHomeChar = 11;            // the cursor to row 1, column 1
inline constexpr char kClearScreenChar = 12;     // clears the screen, cursor to 1,1
inline constexpr char kCarriageReturnChar = 13;  // a new line, as a line feed
inline constexpr char kCursorRightChar = 28;     // from column 80 to the next row's first
inline constexpr char kCursorLeftChar = 29;      // from column 1 to the row above's last
inline constexpr char kCursorUpChar = 30;        // not past row 1
inline constexpr char kCursorDownChar = 31;      // not past row 25
// Tab stops stand at columns 1, 9, 17 and so on.
inline constexpr int kTabWidth = 8;

// Attribute for a foreground of 0 to 31 (kBlink and above blink) on a
// background of 0 to 7, as printing uses it.
uint8_t PrintAttr(int foreground, int background);

class TextScreen {
 public:
  const ScreenImage& Image() const { return image_; }

  // Fills the screen with blanks in the current colours; cursor to 1,1.
  void Clear();
  // Places the cursor; values outside the screen are brought onto it.
  void Locate(int row, int col);
  // Foreground 0..31 (kBlink and above blinking), background 0..7: the
  // colour names of pc_colors.h.
  void SetColor(int foreground, int background);
  uint8_t CurrentAttr() const { return attr_; }
  void SetCurrentAttr(uint8_t attr) { attr_ = attr; }

  // Prints at the cursor in the current colours, acting on the control
  // codes above (kBellChar to kCursorDownChar); past column 80 it wraps, and
  // a new line on row 25 scrolls the screen up. A line end is a new line.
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
