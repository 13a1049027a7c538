#include "screens/notice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_dump.h"
#include "support/screen_runner.h"

namespace kestravo {
namespace {

using test::RowSlice;

class NoticeTest : public test::ScreenRunner {};

// Over a screen full of text, as the dialer's terminal view can be, the
// notice hides whole rows: no glyph of a line it covers stays in sight
// beside it (a shadowed window left the first letter of its top row's line).
TEST_F(NoticeTest, ANoticeHidesTheRowsItStandsOnWhole) {
  TextScreen& screen = program().tui.screen;
  for (int row = 1; row <= kScreenRows; ++row)
    screen.PutText(row, 1, std::string(kScreenCols, '#'), 0x1F);
  RunOnce(
      [](Program& p) {
        ShowNotice(p, "The network asked for the login again: it refused the Starlink login.",
                   "Check user name and password in the maintenance facility's CONFIGURATION.");
      },
      {" "});
  ASSERT_EQ(console().Snapshots().size(), 1u);
  const ScreenImage& shown = console().Snapshots().back().image;
  for (int row = 9; row <= 13; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(RowSlice(shown, row, 1, kScreenCols).find('#'), std::string::npos)
        << RowSlice(shown, row, 1, kScreenCols);
  }
  EXPECT_EQ(RowSlice(shown, 8, 1, kScreenCols), std::string(kScreenCols, '#'));
  EXPECT_EQ(RowSlice(shown, 14, 1, kScreenCols), std::string(kScreenCols, '#'));
  EXPECT_EQ(console().Snapshots().back().bells, 1);
  EXPECT_EQ(RowSlice(shown, 10, 3, 16), "The network aske");
  EXPECT_EQ(RowSlice(shown, 12, 3, 14), "Press any key.");
  // Once a key is pressed the screen beneath is as it was.
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(RowSlice(screen.Image(), row, 1, kScreenCols), std::string(kScreenCols, '#')) << row;
}

}  // namespace
}  // namespace kestravo
