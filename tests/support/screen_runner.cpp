#include "support/screen_runner.h"

namespace kestravo::test {

void ScreenRunner::SetUp() {
  InTempDir::SetUp();
  Fresh();
}

void ScreenRunner::Fresh() {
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
