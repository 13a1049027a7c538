/*
 * Sizes a window to the longer of two cut lines, centres it, and blocks the caller until a key
 * lets it be removed.
 */
#include "screens/notice.h"

#include <algorithm>

namespace kestravo {
namespace {

// The widest line that fits the window on the 80 columns.
constexpr size_t kMaxLine = 74;

}  // namespace

void ShowNotice(Program& program, const std::string& line1, const std::string& line2) {
  Tui& tui = program.tui;
  const std::string first = line1.substr(0, kMaxLine);
  const std::string second = line2.substr(0, kMaxLine);
  int16_t frame = 2;
  // Cut lines of 74 characters give a width of 78, so the window starts at column (80 - 78) / 2 +
  // 1 = 2.
  const int width = static_cast<int>(std::max(first.size(), second.size())) + 4;
  tui.screen.Bell();
  tui.kit.WINOPEN(9, (80 - width) / 2 + 1, 5, width, program.colors.WhiteOnRed, frame, 1, 1);
  tui.kit.CWPRINT(1, 2, program.colors.WhiteOnRed, first);
  tui.kit.CWPRINT(2, 2, program.colors.WhiteOnRed, second);
  tui.kit.CWPRINT(3, 2, program.colors.WhiteOnRed, "Press any key.");
  tui.WaitKey();
  tui.kit.WINREMOVE();
}

}  // namespace kestravo
