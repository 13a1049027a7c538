#include "ui/input_field.h"

#include <algorithm>

namespace kestravo {
namespace {

// The field's characters and where they show. The characters are the real
// ones even in a masked field; only the screen shows asterisks.
class Field {
 public:
  Field(Tui& tui, std::string text, int row, int col, int span, bool masked)
      : tui_(tui),
        text_(std::move(text)),
        row_(row),
        col_(col),
        visible_(std::min(static_cast<int>(text_.size()), std::max(span, 0))),
        attr_(tui.kit.Current().attr),
        masked_(masked) {}

  int Width() const { return static_cast<int>(text_.size()); }
  const std::string& Text() const { return text_; }
  char At(int c) const { return text_[c - 1]; }

  // Cells c + 1 to W move one column left; column W becomes a blank.
  void DeleteAt(int c) {
    text_.erase(c - 1, 1);
    text_.push_back(' ');
    Show();
  }
  // Cells c to W - 1 move one column right, the last character being lost.
  void InsertAt(int c, char ch) {
    text_.insert(text_.begin() + (c - 1), ch);
    text_.pop_back();
    Show();
  }
  void Put(int c, char ch) {
    text_[c - 1] = ch;
    Show();
  }
  void Clear() {
    tui_.kit.CLEAR();
    text_.assign(text_.size(), ' ');
    Show();
  }

  // Writes the field's cells that lie inside its window, cursor unmoved.
  void Show() {
    for (int i = 0; i < visible_; ++i) {
      const char ch = masked_ && text_[i] != ' ' ? '*' : text_[i];
      tui_.screen.PutCell(row_, col_ + i, static_cast<uint8_t>(ch), attr_);
    }
  }

  void PlaceCursor(int c, bool insert) {
    tui_.screen.SetCursorShape(insert ? 6 : 0, 7);
    tui_.screen.Locate(row_, col_ + std::clamp(c, 1, std::max(visible_, 1)) - 1);
    tui_.screen.ShowCursor(true);
  }

 private:
  Tui& tui_;
  std::string text_;
  const int row_, col_;  // screen position of column 1
  const int visible_;    // columns that fit in the window
  const uint8_t attr_;
  const bool masked_;
};

int TrimmedLength(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

}  // namespace

int16_t QUERY(Tui& tui, int16_t& row, int16_t& col, std::string& prompt, std::string& value,
              int16_t& edited, int16_t& attr, int16_t& frame, int16_t& shadow, int16_t& style,
              int16_t& masked) {
  tui.KitStatus = 0;
  const int w = static_cast<int>(std::max(prompt.size(), value.size()));
  if (w == 0) return 0;

  std::string text = value;
  text.resize(w, ' ');
  const bool framed = frame != 0;
  if (framed) {
    tui.kit.WINOPEN(row, col, 3, w + 2, attr, frame, shadow, style);
    tui.kit.TITLE(2, prompt);
  } else {
    tui.kit.WINOPEN(row, col + 1, 1, w, attr, frame, shadow, style);
  }
  // The field follows the window wherever the kit placed it.
  const Window window = tui.kit.Current();
  const int inset = framed ? 1 : 0;
  Field field(tui, std::move(text), window.top + inset, window.left + inset,
              window.width - 2 * inset, masked != 0);
  field.Show();

  int c = edited == 0 ? 1 : TrimmedLength(value) + 1;
  int16_t exitCode = 0;
  for (bool done = false; !done;) {
    c = std::min(c, w);
    const bool insert = tui.InsertToggle();
    field.PlaceCursor(c, insert);
    const PcKey key = tui.WaitKey();
    tui.screen.ShowCursor(false);
    if (key.empty()) continue;

    exitCode = 0;
    if (key.size() >= 2 && key[0] == '\0') {
      const int scan = static_cast<unsigned char>(key[1]);
      exitCode = static_cast<int16_t>(scan);
      edited = 1;
      switch (scan) {
        case kHomeScan:
          c = 1;
          break;
        case kLeftScan:
          if (c > 1) --c;
          break;
        case kRightScan:
          if (c < w) ++c;
          break;
        case kEndScan:
          for (int k = w - 1; k >= 1; --k) {
            if (field.At(k) != ' ') {
              c = k + 1;
              break;
            }
          }
          break;
        case kInsScan:
          break;  // the keyboard itself flips the insert toggle
        case kDelScan:
          field.DeleteAt(c);
          break;
        default:
          done = true;
          break;
      }
      continue;
    }

    const char ch = key[0];
    switch (static_cast<unsigned char>(ch)) {
      case kEscCode:
        tui.kit.WINREMOVE();
        tui.KitStatus = kEscCode;
        return kEscCode;
      case kEnterCode:
        done = true;
        break;
      case kTabCode:
        exitCode = kTabCode;
        done = true;
        break;
      case kControlOCode:
        exitCode = kControlOCode;
        done = true;
        break;
      case kBackspaceCode:
        if (c > 1) {
          --c;
          field.DeleteAt(c);
        }
        break;
      default:
        if (edited == 0 && c == 1) field.Clear();
        if (insert) {
          field.InsertAt(c, ch);
        } else {
          field.Put(c, ch);
        }
        edited = 1;
        if (c < w) ++c;
        break;
    }
  }

  value = field.Text();
  tui.kit.WINREMOVE();
  tui.KitStatus = exitCode;
  return exitCode;
}

}  // namespace kestravo
