#include "screens/notice.h"

#include "screens/program.h"

namespace kestravo {
namespace {

// The widest line that fits the notice with a blank either side inside its
// frame.
constexpr size_t kMaxLine = kScreenCols - 4;

}  // namespace

void ShowNotice(Program& program, const std::string& line1, const std::string& line2) {
  Tui& tui = program.tui;
  const std::string first = line1.substr(0, kMaxLine);
  const std::string second = line2.substr(0, kMaxLine);
  int16_t frame = 2;
  tui.screen.Bell();
  // The notice covers the rows it stands on from edge to edge, without a
  // shadow. A window with its shadow at the lower left leaves the cell
  // beside its top-left corner as it was: over the dialer's terminal view,
  // whose lines start in column 1, that cell kept the first letter of a line
  // the notice otherwise hid, a lone glyph that seemed left behind.
  tui.kit.WINOPEN(9, 1, 5, kScreenCols, program.colors.WhiteOnRed, frame, 0, 1);
  tui.kit.CWPRINT(1, 2, program.colors.WhiteOnRed, first);
  tui.kit.CWPRINT(2, 2, program.colors.WhiteOnRed, second);
  tui.kit.CWPRINT(3, 2, program.colors.WhiteOnRed, "Press any key.");
  tui.WaitKey();
  tui.kit.WINREMOVE();
}

}  // namespace kestravo
