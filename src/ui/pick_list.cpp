#include "ui/pick_list.h"

#include <algorithm>
#include <string_view>

namespace kestravo {
namespace {

constexpr std::string_view kPointer = "\x10";  // the pointer character, code 16
constexpr uint8_t kScrollFillAttr = 7;

enum class Action { None, Up, Down, Home, End, PgUp, PgDn, Enter, Esc };

// Extended keys are reduced to their scan codes, so typed characters with the
// same codes act alike: "H" is Up, "P" is Down, "G" Home, and so on.
Action ActionFor(int code) {
  switch (code) {
    case kUpScan:
    case kLeftScan:
    case '-':
      return Action::Up;
    case kDownScan:
    case kRightScan:
    case '+':
    case ' ':
      return Action::Down;
    case kHomeScan:
      return Action::Home;
    case kEndScan:
      return Action::End;
    case kPgUpScan:
      return Action::PgUp;
    case kPgDnScan:
      return Action::PgDn;
    case kEnterCode:
      return Action::Enter;
    case kEscCode:
      return Action::Esc;
    default:
      return Action::None;
  }
}

// An extended key ("\0" and the scan code) counts as its scan code alone.
int KeyCode(const PcKey& key) {
  if (key.empty()) return -1;
  if (IsExtended(key)) return static_cast<unsigned char>(key[1]);
  return static_cast<unsigned char>(key[0]);
}

class PickList {
 public:
  PickList(Tui& tui, std::span<const std::string> table, int items, int visible, bool centred,
           PickListSettings& settings)
      : tui_(tui),
        table_(table),
        window_(tui.kit.Current()),
        n_(items),
        r_(std::min(visible, window_.height - 2)),
        interior_(std::max(window_.width - 2, 0)),
        textMax_(std::max(interior_ - 1, 0)),
        centred_(centred),
        normal_(static_cast<uint8_t>(settings.NormalColor())),
        highlight_(static_cast<uint8_t>(settings.HighlightColor())),
        pointer_(static_cast<uint8_t>(settings.PointerColor())),
        showPointer_(settings.FrameCode() == 0) {}

  bool HasItems() const { return n_ >= 1 && r_ >= 1; }

  // Shows the page holding `s` with `s` highlighted: the page whose first
  // item is a multiple of R plus 1, or the last page when that one would run
  // past the last item. A short list always starts at item 1.
  void Start(int s) {
    if (!HasItems()) return;
    s = std::min(s, n_);
    if (s <= 0) {
      t_ = 1;
      l_ = 1;
      return;
    }
    l_ = (s - 1) % r_ + 1;
    t_ = s - l_ + 1;
    if (t_ + r_ > n_) {
      t_ = std::max(n_ - r_ + 1, 1);
      l_ = s - t_ + 1;
    }
  }

  void Redraw() {
    for (int line = 1; line <= r_; ++line) DrawLine(line, false);
  }

  // Runs the key loop; returns the item chosen, or 0 after Esc.
  int Run() {
    for (;;) {
      if (HasItems()) DrawLine(l_, true);
      const Action action = ActionFor(KeyCode(tui_.WaitKey()));
      if (action == Action::Esc) return 0;
      if (!HasItems()) {
        // Nothing to highlight or to choose.
        if (action == Action::Enter) return 0;
        if (action == Action::Up || action == Action::Down) tui_.screen.Bell();
        continue;
      }
      DrawLine(l_, false);  // the bar goes before anything moves
      switch (action) {
        case Action::Up:
          Up();
          break;
        case Action::Down:
          Down();
          break;
        case Action::Home:
          t_ = 1;
          l_ = 1;
          Redraw();
          break;
        case Action::End:
          t_ = std::max(n_ - r_ + 1, 1);
          l_ = n_ - t_ + 1;
          Redraw();
          break;
        case Action::PgUp:
          t_ = std::max(t_ - r_, 1);
          Redraw();
          break;
        case Action::PgDn:
          t_ += r_;
          if (t_ + r_ >= n_) t_ = std::max(n_ - r_ + 1, 1);
          Redraw();
          break;
        case Action::Enter:
          return t_ + l_ - 1;
        case Action::Esc:
        case Action::None:
          break;
      }
    }
  }

 private:
  void Up() {
    if (l_ > 1) {
      --l_;
    } else if (t_ > 1) {
      --t_;
      tui_.screen.ScrollDown(window_.top + 1, window_.left + 1, window_.top + r_,
                             window_.left + interior_, kScrollFillAttr);
    } else {
      tui_.screen.Bell();
    }
  }

  void Down() {
    if (l_ < r_ && t_ + l_ <= n_) {
      ++l_;
    } else if (l_ == r_ && t_ + r_ <= n_) {
      ++t_;
      tui_.screen.ScrollUp(window_.top + 1, window_.left + 1, window_.top + r_,
                           window_.left + interior_, kScrollFillAttr);
    } else {
      tui_.screen.Bell();
    }
  }

  // Fills visible line `line` across the whole interior and writes its item
  // (cut at the interior's edge); lines past the last item stay blank.
  void DrawLine(int line, bool highlighted) {
    const uint8_t attr = highlighted ? highlight_ : normal_;
    tui_.screen.Fill(window_.top + line, window_.left + 1, interior_, ' ', attr);
    const int item = t_ + line - 1;
    if (item >= 1 && item <= n_ && item < static_cast<int>(table_.size())) {
      const std::string_view text =
          std::string_view(table_[item])
              .substr(0, std::min<size_t>(table_[item].size(), static_cast<size_t>(textMax_)));
      if (centred_ && highlighted) {
        tui_.kit.CWCPRINT(line, attr, text);
      } else if (centred_) {
        tui_.kit.WCPRINT(line, text);
      } else if (highlighted) {
        tui_.kit.CWPRINT(line, 2, attr, text);
      } else {
        tui_.kit.WPRINT(line, 2, text);
      }
    }
    if (highlighted && showPointer_) tui_.kit.CWPRINT(line, 1, pointer_, kPointer);
  }

  Tui& tui_;
  std::span<const std::string> table_;
  const Window window_;  // as the kit placed it
  const int n_;          // items 1 to n_
  const int r_;          // visible lines
  const int interior_;   // interior width in columns
  const int textMax_;    // characters that fit from the second interior column
  const bool centred_;
  const uint8_t normal_, highlight_, pointer_;
  const bool showPointer_;
  int t_ = 1;  // item on the first visible line
  int l_ = 1;  // visible line carrying the highlight
};

}  // namespace

void POPLIST(Tui& tui, int16_t& top, int16_t& left, int16_t& height, int16_t& width,
             int16_t& option, int16_t& selection, std::span<const std::string> table,
             int16_t& count, PickListSettings& settings) {
  tui.kit.WINOPEN(top, left, height, width + 4, settings.NormalColor(), settings.FrameCode(),
                  settings.ShadowCode(), settings.StyleCode());
  tui.kit.TITLE(2, table.empty() ? std::string_view() : std::string_view(table[0]));

  const int bound = table.empty() ? 0 : static_cast<int>(table.size()) - 1;
  if (count > bound) count = static_cast<int16_t>(bound);

  PickList list(tui, table, std::max<int>(count, 0), height - 2, option != 0, settings);
  list.Start(selection);
  list.Redraw();
  const int chosen = list.Run();
  tui.kit.WINREMOVE();
  selection = static_cast<int16_t>(chosen);
}

int16_t ShowPickList(Tui& tui, const ListPlace& place, int16_t& selection,
                     std::span<const std::string> table, int count, PickListSettings& settings) {
  int16_t top = place.top;
  int16_t left = place.left;
  int16_t height = place.height;
  int16_t width = place.width;
  int16_t option = 0;
  auto items = static_cast<int16_t>(count);
  POPLIST(tui, top, left, height, width, option, selection, table, items, settings);
  return selection;
}

}  // namespace kestravo
