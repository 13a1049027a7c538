/*
 * Reads list windows out of a presented image and runs screens in a session that is replaced for
 * each case.
 */
#include "support/screen_runner.h"

#include "support/screen_dump.h"

namespace kestravo::test {

int ListBottomRow(const ScreenImage& image, int left) {
  constexpr uint8_t kBottomLeftCorner = 200;  // ╚
  for (int r = 2; r <= kScreenRows; ++r)
    if (image.At(r, left).ch == kBottomLeftCorner) return r;
  return 0;
}

int ListBarLine(const ScreenImage& image, int textCol) {
  for (int r = 2; r <= 21; ++r)
    if (image.At(r, textCol).attr == kListBar) return r - 1;
  return 0;
}

std::string ListLineText(const ScreenImage& image, int i, int textCol, int length) {
  std::string text = RowSlice(image, i + 1, textCol, length);
  // For a text of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ScreenRunner::SetUp() {
  InTempDir::SetUp();
  Fresh();
}

void ScreenRunner::Fresh() {
  // The old session takes its console and program with it, so the mode, the list look and the
  // watched kit must be set again below.
  session_ = std::make_unique<DialerSession>();
  program().ModeFlag = mode_;
  program().pickList = kShippedListLook;
  console().Watch(program().tui.kit);
}

std::vector<Screen> ScreenRunner::RunUntil(Screen first, Screen stop) {
  std::vector<Screen> run = session_->RunUntil(first, stop);
  ExpectScriptUsedUp();
  return run;
}

void ScreenRunner::ExpectScriptUsedUp() {
  EXPECT_EQ(console().Starved(), 0) << "the script ran out";
  EXPECT_EQ(console().KeysLeft(), 0u) << "keys were left unread";
  EXPECT_EQ(program().tui.kit.WindowCount(), 0) << "a window was left open";
  EXPECT_FALSE(console().Spun()) << "a waiting loop polled without waiting";
}

}  // namespace kestravo::test
