#include "ui/window_kit.h"

#include <algorithm>
#include <array>

#include "base/fatal.h"

namespace kestravo {
namespace {

struct FrameChars {
  uint8_t topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};

// Frame codes 1 to 17; codes 18 to 255 are drawn as 17, a frame of blanks, so
// an unknown code still gives a framed window whose interior is kept apart.
constexpr std::array<FrameChars, 18> kFrames = {{
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},  // 0: unused, the window is frameless
    {218, 196, 191, 179, 179, 192, 196, 217},  // 1 single line
    {201, 205, 187, 186, 186, 200, 205, 188},  // 2 double line
    {214, 196, 183, 186, 186, 211, 196, 189},  // 3 double vertical, single horizontal
    {213, 205, 184, 179, 179, 212, 205, 190},  // 4 single vertical, double horizontal
    {176, 176, 176, 176, 176, 176, 176, 176},  // 5 light shade
    {177, 177, 177, 177, 177, 177, 177, 177},  // 6 medium shade
    {178, 178, 178, 178, 178, 178, 178, 178},  // 7 dark shade
    {219, 219, 219, 219, 219, 219, 219, 219},  // 8 full block
    {223, 223, 223, ' ', ' ', ' ', ' ', ' '},  // 9 upper halves along the top
    {223, 223, 223, ' ', ' ', 220, 220, 220},  // 10 upper halves on top, lower halves below
    {196, 196, 196, ' ', ' ', 196, 196, 196},  // 11 single horizontal lines
    {205, 205, 205, ' ', ' ', 205, 205, 205},  // 12 double horizontal lines
    {179, ' ', 179, 179, 179, 179, ' ', 179},  // 13 single vertical lines
    {186, ' ', 186, 186, 186, 186, ' ', 186},  // 14 double vertical lines
    {17, 196, 191, 179, 179, 192, 196, 217},   // 15 single line, close mark top left
    {17, 205, 187, 186, 186, 200, 205, 188},   // 16 double line, close mark top left
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},  // 17 blanks
}};

// A frame code is a 16-bit word: 256 or more (negative ones included, as
// their unsigned value) draws every frame cell with the low byte.
bool IsCharacterFrame(int frame) {
  return static_cast<uint16_t>(frame) >= kCharacterFrames;
}

FrameChars CharsFor(int frame) {
  if (IsCharacterFrame(frame)) {
    const auto ch = static_cast<uint8_t>(frame & 0xFF);
    return {ch, ch, ch, ch, ch, ch, ch, ch};
  }
  return kFrames[frame >= 1 && frame <= kBlankFrame ? frame : kBlankFrame];
}

// Where the shadow lies: the window's rectangle moved by one row and one
// column. Codes other than 1 to 4 give no shadow.
struct ShadowOffset {
  int rows = 0, cols = 0;
};

ShadowOffset OffsetFor(int shadow) {
  switch (shadow) {
    case 1:
      return {1, -1};
    case 2:
      return {1, 1};
    case 3:
      return {-1, -1};
    case 4:
      return {-1, 1};
    default:
      return {};
  }
}

bool InWindow(const Window& w, int row, int col) {
  return row >= w.top && row < w.top + w.height && col >= w.left && col < w.left + w.width;
}

bool InShadow(const Window& w, int row, int col) {
  const ShadowOffset off = OffsetFor(w.shadow);
  if (off.rows == 0) return false;
  const bool inMoved = row >= w.top + off.rows && row < w.top + off.rows + w.height &&
                       col >= w.left + off.cols && col < w.left + off.cols + w.width;
  return inMoved && !InWindow(w, row, col);
}

// Places one axis: the window on the screen first, then, when there is room
// for both, its shadow too (`extra` -1 before the window, +1 after it, 0 none).
void PlaceAxis(int& start, int& size, int extra, int screenSize) {
  size = std::clamp(size, 1, screenSize);
  start = std::clamp(start, 1, screenSize - size + 1);
  if (extra == 0 || size + 1 > screenSize) return;  // a shadow that cannot fit is clipped
  if (extra > 0 && start + size > screenSize) start = screenSize - size;
  if (extra < 0 && start == 1) start = 2;
}

}  // namespace

int16_t MAKEATTR(int16_t& foreground, int16_t& background) {
  foreground = static_cast<int16_t>((foreground % 32 + 32) % 32);
  background = static_cast<int16_t>((background % 8 + 8) % 8);
  int attr = background * 16 + foreground;
  if (foreground > 15) attr += 112;
  if (attr == 8) attr = 7;
  return static_cast<int16_t>(attr);
}

int WindowKit::CentredStart(int start, int span, int length) {
  // start + span / 2 - length / 2, to the nearest whole, a half to the even one.
  const int twice = 2 * start + span - length;
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void WindowKit::DrawBody(int top, int left, int height, int width, uint8_t attr, int frame) {
  for (int r = top; r < top + height; ++r) screen_.Fill(r, left, width, ' ', attr);
  if (frame == 0) return;
  const FrameChars f = CharsFor(frame);
  const int bottom = top + height - 1;
  const int right = left + width - 1;
  for (int r = top + 1; r < bottom; ++r) {
    screen_.PutCell(r, left, f.left, attr);
    screen_.PutCell(r, right, f.right, attr);
  }
  screen_.Fill(top, left + 1, width - 2, f.top, attr);
  screen_.PutCell(top, left, f.topLeft, attr);
  screen_.PutCell(top, right, f.topRight, attr);
  if (bottom == top) return;  // a one-row window shows its top border only
  screen_.Fill(bottom, left + 1, width - 2, f.bottom, attr);
  screen_.PutCell(bottom, left, f.bottomLeft, attr);
  screen_.PutCell(bottom, right, f.bottomRight, attr);
}

// Pre: style > 0.
void WindowKit::Animate(const Window& w, int style) {
  // Which way the window grows: in rows, in columns or both, and from which
  // side (-1 away from the top or left edge, 0 from the centre, +1 from the
  // bottom or right edge). Styles 1 and above 9 grow from the centre.
  struct Growth {
    bool rows, cols;
    int vertical, horizontal;
  };
  static constexpr std::array<Growth, 10> kGrowths = {{
      {true, true, 0, 0},    // 0 (not animated)
      {true, true, 0, 0},    // 1 from the centre
      {true, true, -1, -1},  // 2 from the top-left corner
      {true, false, -1, 0},  // 3 down from the top edge
      {true, true, -1, 1},   // 4 from the top-right corner
      {false, true, 0, -1},  // 5 right from the left edge
      {false, true, 0, 1},   // 6 left from the right edge
      {true, true, 1, -1},   // 7 from the bottom-left corner
      {true, false, 1, 0},   // 8 up from the bottom edge
      {true, true, 1, 1},    // 9 from the bottom-right corner
  }};
  const Growth g = kGrowths[style <= 9 ? style : 1];
  const int colStep = std::min(w.width / w.height + 1, 4);
  for (int step = 1;; ++step) {
    const int h = g.rows ? std::min(step, w.height) : w.height;
    const int wd = g.cols ? std::min(step * colStep, w.width) : w.width;
    if (h == w.height && wd == w.width) return;
    const int top = g.vertical < 0   ? w.top
                    : g.vertical > 0 ? w.top + w.height - h
                                     : w.top + (w.height - h) / 2;
    const int left = g.horizontal < 0   ? w.left
                     : g.horizontal > 0 ? w.left + w.width - wd
                                        : w.left + (w.width - wd) / 2;
    DrawBody(top, left, h, wd, w.attr, w.frame);
    animationStep_();
  }
}

void WindowKit::WINOPEN(int top, int left, int height, int width, int attr, int16_t& frame,
                        int shadow, int style) {
  if (WindowCount() >= kMaxWindows) Fatal("Too many windows.");

  Window w;
  w.attr = static_cast<uint8_t>(attr);
  w.frame = frame;
  w.shadow = OffsetFor(shadow).rows == 0 ? 0 : shadow;
  if (IsCharacterFrame(frame)) frame = kBlankFrame;

  const ShadowOffset off = OffsetFor(w.shadow);
  w.top = top;
  w.height = height;
  w.left = left;
  w.width = width;
  PlaceAxis(w.top, w.height, off.rows, kScreenRows);
  PlaceAxis(w.left, w.width, off.cols, kScreenCols);

  Saved saved{w, 0, 0, 0, 0, {}};
  saved.top = std::max(1, w.top + std::min(off.rows, 0));
  saved.bottom = std::min(kScreenRows, w.top + w.height - 1 + std::max(off.rows, 0));
  saved.left = std::max(1, w.left + std::min(off.cols, 0));
  saved.right = std::min(kScreenCols, w.left + w.width - 1 + std::max(off.cols, 0));
  saved.under.reserve((saved.bottom - saved.top + 1) * (saved.right - saved.left + 1));
  for (int r = saved.top; r <= saved.bottom; ++r)
    for (int c = saved.left; c <= saved.right; ++c) saved.under.push_back(screen_.CellAt(r, c));

  // A negative style code opens the window at once, like 0.
  if (animationStep_ && style > 0) Animate(w, style);
  DrawBody(w.top, w.left, w.height, w.width, w.attr, w.frame);
  for (int r = saved.top; r <= saved.bottom; ++r)
    for (int c = saved.left; c <= saved.right; ++c)
      if (InShadow(w, r, c)) screen_.PutCell(r, c, ' ', kShadowAttr);

  stack_.push_back(std::move(saved));
}

void WindowKit::WINREMOVE() {
  if (stack_.empty()) Fatal("No window to remove.");
  const Saved& saved = stack_.back();
  // The corner of the saved rectangle that neither window nor shadow covers
  // may have been written since; it is left as it is now.
  auto cell = saved.under.begin();
  for (int r = saved.top; r <= saved.bottom; ++r) {
    for (int c = saved.left; c <= saved.right; ++c, ++cell) {
      if (InWindow(saved.window, r, c) || InShadow(saved.window, r, c))
        screen_.PutCell(r, c, cell->ch, cell->attr);
    }
  }
  stack_.pop_back();
}

// With no window open the print operations, TITLE and CLEAR do nothing: there
// is no window for their positions to count from.

void WindowKit::CWPRINT(int row, int col, int attr, std::string_view text) {
  if (stack_.empty()) return;
  const Window& w = Current();
  screen_.PutText(w.top + row, w.left + col, text, static_cast<uint8_t>(attr));
}

void WindowKit::WPRINT(int row, int col, std::string_view text) {
  if (stack_.empty()) return;
  CWPRINT(row, col, Current().attr, text);
}

void WindowKit::CWCPRINT(int row, int attr, std::string_view text) {
  if (stack_.empty()) return;
  const Window& w = Current();
  const int col = CentredStart(w.left, w.width, static_cast<int>(text.size()));
  screen_.PutText(w.top + row, col, text, static_cast<uint8_t>(attr));
}

void WindowKit::WCPRINT(int row, std::string_view text) {
  if (stack_.empty()) return;
  CWCPRINT(row, Current().attr, text);
}

void WindowKit::TITLE(int position, std::string_view text) {
  if (stack_.empty()) return;
  const Window& w = Current();
  const int length = static_cast<int>(text.size());
  const int bottom = w.top + w.height - 1;
  const int right = w.left + w.width - 1;
  const int row = position <= 3 ? w.top : bottom;
  switch (position) {
    case 1:
    case 4:
      screen_.PutText(row, w.left + 2, text, w.attr);
      return;
    case 2:
    case 5:
      screen_.PutText(row, CentredStart(w.left, w.width, length), text, w.attr);
      return;
    case 3:
    case 6:
      screen_.PutText(row, right - 1 - length, text, w.attr);
      return;
    case 7:
    case 8: {
      const int col = position == 7 ? w.left : right;
      const int first = CentredStart(w.top, w.height, length);
      for (int i = 0; i < length; ++i)
        screen_.PutCell(first + i, col, static_cast<uint8_t>(text[i]), w.attr);
      return;
    }
    default:
      return;
  }
}

void WindowKit::CLEAR() {
  if (stack_.empty()) return;
  const Window& w = Current();
  const int inset = w.framed() ? 1 : 0;
  for (int r = w.top + inset; r < w.top + w.height - inset; ++r)
    screen_.Fill(r, w.left + inset, w.width - 2 * inset, ' ', w.attr);
}

}  // namespace kestravo
