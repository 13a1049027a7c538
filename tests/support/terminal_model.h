// A terminal as the renderer uses one, and nothing more: 80 x 25 cells of a
// character and its colours, the cursor, auto-wrap off, a scroll region. It
// takes exactly the sequences the renderer makes (cursor moves, SGR colours,
// scrolls in a region, the erases of a first frame, the cursor's shape and
// visibility, the screen modes) and printable text, UTF-8 or ASCII. Any
// other byte is a fault: a control that came from somewhere else, such as
// text from the serial line that reached the terminal unfiltered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo::test {

struct ModelCell {
  char32_t ch = U' ';
  int foreground = -1;  // ANSI 0 to 15, -1 the terminal's default
  int background = -1;  // ANSI 0 to 7, -1 the default
  bool blink = false;
  bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // `utf8`: the renderer draws UTF-8; otherwise ASCII look-alikes only, and
  // any byte above 127 is a fault.
  explicit TerminalModel(bool utf8) : utf8_(utf8) {}

  // Applies bytes, which may end in the middle of a sequence or a character
  // (the rest comes with the next call). False from the first fault on.
  bool Feed(std::string_view bytes);
  const std::string& Fault() const { return fault_; }

  const ModelCell& At(int row, int col) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  bool CursorVisible() const { return cursorVisible_; }
  int Bells() const { return bells_; }

 private:
  bool Byte(unsigned char b);
  bool Sequence();
  bool Print(char32_t ch);
  void LineFeed();
  void Scroll(int lines, bool up);
  bool Refuse(const std::string& why);

  bool utf8_;
  std::array<ModelCell, kRows * kCols> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool cursorVisible_ = true;
  int top_ = 1;
  int bottom_ = kRows;
  ModelCell pen_;  // the colours text and erases take
  int bells_ = 0;
  // A sequence or character in the making.
  std::string pending_;
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  std::string fault_;
};

}  // namespace kestravo::test
