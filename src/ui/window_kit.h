// The window kit: framed windows over the text screen, kept on a stack of at
// most 30 that saves what lies under each window and its shadow. Arguments
// that the kit writes back (WINOPEN's frame code, MAKEATTR's colours) are
// the caller's variables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_image.h"
#include "ui/text_screen.h"

namespace kestravo {

inline constexpr int kMaxWindows = 30;
inline constexpr uint8_t kShadowAttr = 0x88;

// Frame codes 1 to 17 are the kit's own frames, 17 one of blanks. A code of
// 256 and a character's code draws every frame cell with that character.
inline constexpr int kBlankFrame = 17;
inline constexpr int kCharacterFrames = 256;
inline constexpr int16_t CharacterFrame(uint8_t ch) {
  return static_cast<int16_t>(kCharacterFrames + ch);
}

// background * 16 + foreground after foreground := foreground mod 32 and
// background := background mod 8 (both written back); a foreground above 15
// adds 112 (blinking); a result of 8 becomes 7.
int16_t MAKEATTR(int16_t& foreground, int16_t& background);

struct Window {
  int top = 1;  // screen row of the top border (or of the first row when frameless)
  int left = 1;
  int height = 1;
  int width = 1;
  uint8_t attr = 0x07;
  int frame = 0;   // frame code as drawn (a code of 256 or more is kept as given)
  int shadow = 0;  // 1 to 4, or 0 for none (any other code gives no shadow)
  bool framed() const { return frame != 0; }
};

class WindowKit {
 public:
  explicit WindowKit(TextScreen& screen) : screen_(screen) {}

  // Placement: height and width are brought to 1 .. 25 and 1 .. 80, a top or
  // left below 1 becomes 1, and a window past row 25 or column 80 moves up or
  // left. The shadow's row and column count as part of the window where the
  // screen has room for both (a left shadow moves a window at column 1 to
  // column 2, a lower shadow lifts a window off row 25); else the window keeps
  // to the screen and its shadow is clipped. A window that fits stays put.
  // The caller's frame code is left at 17 when it is 256 or more as a 16-bit
  // word (negative codes too); codes 18 to 255 draw a frame of blanks. A
  // negative style opens at once. A 31st window ends the program.
  void WINOPEN(int top, int left, int height, int width, int attr, int16_t& frame, int shadow,
               int style);
  // Puts back the cells under the newest window and its shadow, and only
  // those; with no window open it ends the program.
  void WINREMOVE();
  // With no window open these do nothing: there is no window to count from.
  void CWPRINT(int row, int col, int attr, std::string_view text);
  void WPRINT(int row, int col, std::string_view text);
  void CWCPRINT(int row, int attr, std::string_view text);
  void WCPRINT(int row, std::string_view text);
  void TITLE(int position, std::string_view text);
  void CLEAR();

  int WindowCount() const { return static_cast<int>(stack_.size()); }
  // The newest window; only valid while WindowCount() > 0.
  const Window& Current() const { return stack_.back().window; }

  // Runs after each step of a growing window (the terminal shows the frame and
  // pauses briefly); unset, a window appears at once.
  void SetAnimationStep(std::function<void()> step) { animationStep_ = std::move(step); }

 private:
  struct Saved {
    Window window;
    int top, left, bottom, right;  // the rectangle saved: window and shadow, on the screen
    std::vector<Cell> under;       // its cells, row by row, before the window opened
  };

  // Interior blanks and frame of a window of the given size and place.
  void DrawBody(int top, int left, int height, int width, uint8_t attr, int frame);
  // The growing steps before the full window is drawn; each ends in the hook.
  void Animate(const Window& w, int style);
  // Row (or column) where a text of `length` starts when centred on a span.
  static int CentredStart(int start, int span, int length);

  TextScreen& screen_;
  std::vector<Saved> stack_;
  std::function<void()> animationStep_;
};

}  // namespace kestravo
