/*
 * Applies the renderer's output byte by byte to a grid of cells and refuses everything from the
 * first fault on. Byte is a state machine: utf8Left_ above zero means inside a character, a
 * non-empty pending_ means inside an escape sequence, and otherwise the byte begins something new.
 * A finished character goes to Print, which stores it in the pen's colours, and a finished
 * sequence to Sequence, which moves the cursor, changes the pen, scrolls or erases. This state
 * outlives a call, so Feed may be given any cut of the stream. Rows and columns count from 1.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <vector>

namespace kestravo::test {
namespace {

constexpr unsigned char kEsc = 0x1B;

std::string Hex(unsigned char b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

// The parameters of a CSI sequence: numbers separated by ';', empty ones 0.
bool Params(std::string_view text, std::vector<int>& out) {
  out.clear();
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Checked after each digit, so the value never passes 100009 and cannot overflow.
      if (value > 10000) return false;
      any = true;
    } else {
      return false;
    }
  }
  // A number after the last ';' counts even when it is empty: "1;31" gives 1 and 31, "5;" gives 5
  // and 0, ";5" gives 0 and 5, and an empty text gives no parameters at all.
  if (any || !out.empty()) out.push_back(value);
  return true;
}

// Zero counts as left out, as terminals have it for moves: both CSI C and CSI 0 C go one column.
int Param(const std::vector<int>& p, size_t i, int fallback) {
  return i < p.size() && p[i] != 0 ? p[i] : fallback;
}

}  // namespace

bool TerminalModel::Refuse(const std::string& why) {
  // The first fault is kept, as later ones may only follow from it. The result is false so that
  // callers can return it directly.
  if (fault_.empty()) fault_ = why;
  return false;
}

bool TerminalModel::Feed(std::string_view bytes) {
  if (!fault_.empty()) return false;
  for (char c : bytes)
    if (!Byte(static_cast<unsigned char>(c))) return false;
  return true;
}

bool TerminalModel::Byte(unsigned char b) {
  if (utf8Left_ > 0) {
    if ((b & 0xC0) != 0x80) return Refuse("a UTF-8 character cut short by " + Hex(b));
    // Each continuation byte adds six bits: E2 94 80 goes from 2 to 0x94 to 0x2500, a horizontal
    // line.
    codePoint_ = (codePoint_ << 6) | (b & 0x3F);
    if (--utf8Left_ > 0) return true;
    // A character must use its shortest form: C0 AF would decode to 0x2F, a plain slash, in two
    // bytes.
    const bool overlong = (utf8Length_ == 2 && codePoint_ < 0x80) ||
                          (utf8Length_ == 3 && codePoint_ < 0x800) ||
                          (utf8Length_ == 4 && codePoint_ < 0x10000);
    if (overlong) return Refuse("an overlong UTF-8 form");
    // Some terminals obey these as controls: U+009B, sent as C2 9B, can begin a CSI sequence
    // without any ESC.
    if (codePoint_ >= 0x80 && codePoint_ < 0xA0) return Refuse("a C1 control as UTF-8");
    if ((codePoint_ >= 0xD800 && codePoint_ < 0xE000) || codePoint_ > 0x10FFFF)
      return Refuse("a code point that is no character");
    return Print(codePoint_);
  }
  if (!pending_.empty()) {
    pending_ += static_cast<char>(b);
    if (pending_.size() == 2) {
      if (b != '[') return Refuse("ESC followed by " + Hex(b) + ", which the renderer never sends");
      return true;
    }
    // A byte from 0x40 to 0x7E ends the sequence; those before it lie between 0x20 and 0x3F. This
    // test must come after the one for '[', which is in the final range itself.
    if (b >= 0x40 && b <= 0x7E) return Sequence();
    if (b < 0x20 || b > 0x7E) return Refuse("a CSI sequence broken by " + Hex(b));
    if (pending_.size() > 32) return Refuse("a CSI sequence longer than the renderer makes");
    return true;
  }
  switch (b) {
    case kEsc:
      pending_ = "\x1b";
      return true;
    case '\r':
      col_ = 1;
      return true;
    case '\n':
      LineFeed();
      return true;
    case '\a':
      ++bells_;
      return true;
    default:
      break;
  }
  if (b < 0x20 || b == 0x7F) return Refuse("the control " + Hex(b));
  if (b < 0x80) return Print(b);
  if (!utf8_) return Refuse("the byte " + Hex(b) + " in ASCII output");
  if ((b & 0xE0) == 0xC0) {
    utf8Length_ = 2;
    codePoint_ = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    utf8Length_ = 3;
    codePoint_ = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    utf8Length_ = 4;
    codePoint_ = b & 0x07;
  } else {
    return Refuse("the byte " + Hex(b) + ", which begins no UTF-8 character");
  }
  // The lead byte gave the length and the top bits; the character is printed when its last
  // continuation byte arrives.
  utf8Left_ = utf8Length_ - 1;
  return true;
}

bool TerminalModel::Print(char32_t ch) {
  ModelCell cell = pen_;
  cell.ch = ch;
  cells_[(row_ - 1) * kCols + (col_ - 1)] = cell;
  // Auto-wrap is off: the last column is written over and over.
  if (col_ < kCols) ++col_;
  return true;
}

void TerminalModel::LineFeed() {
  // Only the region's last row scrolls. Below the region the cursor goes down to the screen's last
  // row and then stays there. The column is kept in either case.
  if (row_ == bottom_) {
    Scroll(1, true);
  } else if (row_ < kRows) {
    ++row_;
  }
}

void TerminalModel::Scroll(int lines, bool up) {
  const int height = bottom_ - top_ + 1;
  // A scroll by the region's height or more leaves no row to copy and blanks them all.
  lines = std::min(lines, height);
  ModelCell blank = pen_;
  blank.ch = U' ';
  blank.blink = false;  // the erased cells take the background alone
  blank.foreground = -1;
  const auto row = [this](int r) { return cells_.begin() + (r - 1) * kCols; };
  if (up) {
    // Rows are copied from the top down so that each is read before it is overwritten: in the
    // region 2 to 6, two lines up copy 4 to 2, 5 to 3 and 6 to 4, then blank 5 and 6. Scrolling
    // down runs the other way for the same reason.
    for (int r = top_; r + lines <= bottom_; ++r)
      std::copy(row(r + lines), row(r + lines) + kCols, row(r));
    for (int r = bottom_ - lines + 1; r <= bottom_; ++r) std::fill(row(r), row(r) + kCols, blank);
  } else {
    for (int r = bottom_; r - lines >= top_; --r)
      std::copy(row(r - lines), row(r - lines) + kCols, row(r));
    for (int r = top_; r < top_ + lines; ++r) std::fill(row(r), row(r) + kCols, blank);
  }
}

bool TerminalModel::Sequence() {
  const std::string seq = pending_;
  pending_.clear();
  const char final = seq.back();
  // Drops ESC, '[' and the final byte: ESC[31m is five bytes and leaves "31". The view points into
  // seq, a copy, because pending_ is already cleared for the next sequence.
  std::string_view body = std::string_view(seq).substr(2, seq.size() - 3);
  std::vector<int> p;

  if (!body.empty() && body.front() == '?') {
    if (final != 'h' && final != 'l') return Refuse("an unknown mode sequence " + seq.substr(1));
    body.remove_prefix(1);
    if (!Params(body, p) || p.size() != 1) return Refuse("a malformed mode sequence");
    if (p[0] == 25) {
      cursorVisible_ = final == 'h';
    } else if (p[0] != 1049 && p[0] != 7) {
      return Refuse("a mode the renderer never sets: " + std::to_string(p[0]));
    }
    return true;
  }
  if (final == 'q') {
    // The cursor's shape: a number and a blank.
    if (body.size() < 2 || body.back() != ' ' || !Params(body.substr(0, body.size() - 1), p) ||
        p.size() != 1)
      return Refuse("a malformed cursor shape");
    return true;
  }
  if (!Params(body, p)) return Refuse("a CSI sequence with parameters " + std::string(body));
  switch (final) {
    case 'H':
      row_ = std::clamp(Param(p, 0, 1), 1, kRows);
      col_ = std::clamp(Param(p, 1, 1), 1, kCols);
      return p.size() <= 2 ? true : Refuse("a cursor move with three numbers");
    case 'C':
      col_ = std::min(col_ + Param(p, 0, 1), kCols);
      return true;
    case 'D':
      col_ = std::max(col_ - Param(p, 0, 1), 1);
      return true;
    case 'r':
      // No parameters restore the full screen; otherwise a region needs at least two rows. Either
      // way the cursor goes home, as on a real terminal.
      if (p.empty()) {
        top_ = 1;
        bottom_ = kRows;
      } else if (p.size() == 2 && p[0] >= 1 && p[0] < p[1] && p[1] <= kRows) {
        top_ = p[0];
        bottom_ = p[1];
      } else {
        return Refuse("a scroll region the renderer never sets");
      }
      row_ = 1;
      col_ = 1;
      return true;
    case 'S':
    case 'T':
      Scroll(Param(p, 0, 1), final == 'S');
      return true;
    case 'J':
      if (p.size() != 1 || p[0] != 2) return Refuse("an erase the renderer never sends");
      // An erase takes the pen's background and leaves the cursor where it is.
      for (ModelCell& c : cells_) c = ModelCell{U' ', -1, pen_.background, false};
      return true;
    case 'K':
      if (!p.empty()) return Refuse("an erase the renderer never sends");
      for (int c = col_; c <= kCols; ++c)
        cells_[(row_ - 1) * kCols + (c - 1)] = ModelCell{U' ', -1, pen_.background, false};
      return true;
    case 'm':
      // CSI m without a number is a reset, the same as CSI 0 m.
      if (p.empty()) p.push_back(0);
      for (int code : p) {
        if (code == 0) {
          pen_ = ModelCell{};
        } else if (code >= 30 && code <= 37) {
          pen_.foreground = code - 30;
        } else if (code >= 90 && code <= 97) {
          // The bright colours follow the eight normal ones: 91 becomes 9.
          pen_.foreground = code - 90 + 8;
        } else if (code >= 40 && code <= 47) {
          pen_.background = code - 40;
        } else if (code == 5) {
          pen_.blink = true;
        } else if (code == 25) {
          pen_.blink = false;
        } else {
          return Refuse("a colour the renderer never sets: " + std::to_string(code));
        }
      }
      return true;
    default:
      return Refuse("a CSI sequence the renderer never sends: " + seq.substr(1));
  }
}

}  // namespace kestravo::test
