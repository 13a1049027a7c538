#include "ui/input_field.h"

#include <algorithm>

namespace kestravo {
namespace {

enum class Action { Type, Backspace, Del, Left, Right, Home, End, Ins, Finish, Esc };

// Six extended keys edit; every other one ends the edit, as Enter, Tab and
// control-O do. Any other character is typed, control characters too.
Action ActionFor(const PcKey& key) {
  if (IsExtended(key)) {
    switch (static_cast<unsigned char>(key[1])) {
      case kHomeScan:
        return Action::Home;
      case kLeftScan:
        return Action::Left;
      case kRightScan:
        return Action::Right;
      case kEndScan:
        return Action::End;
      case kInsScan:
        return Action::Ins;
      case kDelScan:
        return Action::Del;
      default:
        return Action::Finish;
    }
  }
  switch (static_cast<unsigned char>(key[0])) {
    case kEscCode:
      return Action::Esc;
    case kEnterCode:
    case kTabCode:
    case kControlOCode:
      return Action::Finish;
    case kBackspaceCode:
      return Action::Backspace;
    default:
      return Action::Type;
  }
}

// The exit code of a key that ends the edit: Enter 0, Tab and control-O
// their own codes, an extended key its scan code.
int16_t ExitCodeFor(const PcKey& key) {
  if (IsExtended(key)) return static_cast<unsigned char>(key[1]);
  const auto ch = static_cast<unsigned char>(key[0]);
  return ch == kEnterCode ? 0 : ch;
}

int TrimmedLength(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

// The field's characters, where they show and the cursor column c (from 1).
// The characters are the real ones even in a masked field; only the screen
// shows asterisks.
class Field {
 public:
  // `inset` is 1 inside a frame, 0 for a frameless window.
  Field(Tui& tui, std::string text, const Window& window, int inset, bool masked)
      : tui_(tui),
        text_(std::move(text)),
        row_(window.top + inset),
        col_(window.left + inset),
        visible_(std::min(static_cast<int>(text_.size()), std::max(window.width - 2 * inset, 0))),
        attr_(window.attr),
        masked_(masked) {}

  const std::string& Text() const { return text_; }
  // Invariant from here on: 1 <= c <= W.
  void StartAt(int c) { c_ = std::min(c, Width()); }

  // Writes the field's cells that lie inside its window, cursor unmoved.
  void Show() {
    for (int i = 0; i < visible_; ++i) {
      const char ch = masked_ && text_[i] != ' ' ? '*' : text_[i];
      tui_.screen.PutCell(row_, col_ + i, static_cast<uint8_t>(ch), attr_);
    }
  }

  void PlaceCursor(bool insert) {
    tui_.screen.SetCursorShape(insert ? 6 : 0, 7);
    tui_.screen.Locate(row_, col_ + std::clamp(c_, 1, std::max(visible_, 1)) - 1);
    tui_.screen.ShowCursor(true);
  }

  // Acts on a key that does not end the edit.
  void Act(Action action, char ch, bool insert, int16_t& edited) {
    switch (action) {
      case Action::Type:
        Type(ch, insert, edited);
        break;
      case Action::Backspace:
        if (c_ > 1) DeleteAt(--c_);
        break;
      case Action::Del:
        DeleteAt(c_);
        break;
      case Action::Left:
        if (c_ > 1) --c_;
        break;
      case Action::Right:
        if (c_ < Width()) ++c_;
        break;
      case Action::Home:
        c_ = 1;
        break;
      case Action::End:
        End();
        break;
      case Action::Ins:  // the keyboard itself flips the insert toggle
      case Action::Finish:
      case Action::Esc:
        break;
    }
  }

 private:
  int Width() const { return static_cast<int>(text_.size()); }

  // Cells c + 1 to W move one column left; column W becomes a blank.
  void DeleteAt(int c) {
    text_.erase(c - 1, 1);
    text_.push_back(' ');
    Show();
  }

  // After the last character that is not a blank, the last column left out
  // of the search; nowhere to go on a blank field.
  void End() {
    for (int k = Width() - 1; k >= 1; --k) {
      if (text_[k - 1] != ' ') {
        c_ = k + 1;
        return;
      }
    }
  }

  // A fresh field is wiped by the first character typed on its first
  // column. With insert on, cells c to W - 1 move right and the last
  // character is lost. At the last column the cursor stays, so each further
  // character replaces the last one.
  void Type(char ch, bool insert, int16_t& edited) {
    if (edited == 0 && c_ == 1) {
      tui_.kit.CLEAR();
      text_.assign(text_.size(), ' ');
      Show();
    }
    if (insert) {
      text_.insert(text_.begin() + (c_ - 1), ch);
      text_.pop_back();
    } else {
      text_[c_ - 1] = ch;
    }
    Show();
    edited = 1;
    if (c_ < Width()) ++c_;
  }

  Tui& tui_;
  std::string text_;
  const int row_, col_;  // screen position of column 1
  const int visible_;    // columns that fit in the window
  const uint8_t attr_;
  const bool masked_;
  int c_ = 1;
};

// Removes the field's window and leaves the exit code in the status word.
int16_t Leave(Tui& tui, int16_t exitCode) {
  tui.kit.WINREMOVE();
  tui.KitStatus = exitCode;
  return exitCode;
}

// The editing loop, until a key ends the edit: its exit code, and the
// field's characters in `value` unless the key was Esc.
int16_t Edit(Tui& tui, Field& field, std::string& value, int16_t& edited) {
  for (;;) {
    const bool insert = tui.InsertToggle();
    field.PlaceCursor(insert);
    const PcKey key = tui.WaitKey();
    tui.screen.ShowCursor(false);
    if (key.empty()) continue;
    if (IsExtended(key)) edited = 1;
    const Action action = ActionFor(key);
    if (action == Action::Esc) return Leave(tui, kEscCode);
    if (action == Action::Finish) {
      value = field.Text();
      return Leave(tui, ExitCodeFor(key));
    }
    field.Act(action, key[0], insert, edited);
  }
}

}  // namespace

int16_t QUERY(Tui& tui, int16_t& row, int16_t& col, std::string& prompt, std::string& value,
              int16_t& edited, int16_t& attr, int16_t& frame, int16_t& shadow, int16_t& style,
              int16_t& masked) {
  tui.KitStatus = 0;
  const int w = static_cast<int>(std::max(prompt.size(), value.size()));
  if (w == 0) return 0;

  const bool framed = frame != 0;
  if (framed) {
    tui.kit.WINOPEN(row, col, 3, w + 2, attr, frame, shadow, style);
    tui.kit.TITLE(2, prompt);
  } else {
    tui.kit.WINOPEN(row, col + 1, 1, w, attr, frame, shadow, style);
  }
  // The field follows the window wherever the kit placed it.
  std::string text = value;
  text.resize(w, ' ');
  Field field(tui, std::move(text), tui.kit.Current(), framed ? 1 : 0, masked != 0);
  field.Show();
  field.StartAt(edited == 0 ? 1 : TrimmedLength(value) + 1);
  return Edit(tui, field, value, edited);
}

int16_t EditField(Tui& tui, const FieldPlace& place, std::string& value) {
  int16_t row = place.row;
  int16_t col = place.col;
  std::string prompt;
  int16_t edited = 0;
  int16_t attr = place.attr;
  int16_t frame = 0;
  int16_t shadow = 0;
  int16_t style = 1;
  int16_t masked = place.masked ? 1 : 0;
  return QUERY(tui, row, col, prompt, value, edited, attr, frame, shadow, style, masked);
}

}  // namespace kestravo
