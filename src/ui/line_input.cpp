#include "ui/line_input.h"

#include <string_view>

#include "terminal/screen_image.h"

namespace kestravo {
namespace {

constexpr std::string_view kBackspace(&kBackspaceChar, 1);

}  // namespace

std::string ReadLineWithEcho(Tui& tui) {
  TextScreen& screen = tui.screen;
  const bool cursorWas = screen.CursorVisible();
  screen.ShowCursor(true);
  std::string line;
  for (;;) {
    const PcKey key = tui.WaitKey();
    if (key.size() != 1) continue;  // extended keys (and none)
    const auto ch = static_cast<uint8_t>(key[0]);
    if (ch == kEnterCode) break;
    if (ch == kEscCode) {
      for (; !line.empty(); line.pop_back()) screen.Print(kBackspace);
      break;
    }
    if (ch == kBackspaceCode) {
      if (line.empty()) continue;
      line.pop_back();
      screen.Print(kBackspace);  // back one column and blank it
      continue;
    }
    if (ch < ' ') continue;
    // The last column takes no character: printing there would wrap.
    if (screen.CursorCol() >= kScreenCols) continue;
    line += key;
    screen.Print(key);
  }
  screen.ShowCursor(cursorWas);
  return line;
}

}  // namespace kestravo
