// The fixture the screen tests run on: each test in a fresh directory of its
// own, with the program as start-up leaves it (the shipped look of the lists,
// a scripted keyboard, a scripted line that the test opens when it needs it).
// Every run ends with the same checks: the script was used up exactly (no Esc
// given for want of keys, no key left unread), no window was left open and
// no waiting loop spun.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "screens/program.h"
#include "screens/screen.h"
#include "support/dialer_session.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"
#include "ui/pick_list_settings.h"

namespace kestravo::test {

// The shipped look of the lists: white on blue, a black-on-cyan bar, a
// double frame with a shadow at the lower right, opening from the centre.
inline constexpr uint8_t kListNormal = 0x1F;
inline constexpr uint8_t kListBar = 0x30;
inline constexpr PickListSettings kShippedListLook{{kListNormal, kListBar, 0, 2, 0, 0x1E, 2, 1}};

// What a test reads of a list whose window's top border stands on row 1:
// the row of its bottom-left corner (╚) in column `left`, 0 when none is
// there; the visible line (from 1) on the bar, judged at column `textCol`, 0
// when none is; visible line i's text, `length` cells from `textCol` with
// the trailing blanks removed.
int ListBottomRow(const ScreenImage& image, int left);
int ListBarLine(const ScreenImage& image, int textCol);
std::string ListLineText(const ScreenImage& image, int i, int textCol, int length);

class ScreenRunner : public InTempDir {
 protected:
  // `mode` is the ModeFlag every fresh program starts in.
  explicit ScreenRunner(int16_t mode = kDialerMode) : mode_(mode) {}

  void SetUp() override;

  // Starts again with a program as start-up leaves it (tests with a table of
  // cases take one per case). The line is not open: session().OpenLine().
  // SetUp calls it, so a fixture that needs more of every fresh program
  // (the line open, say) adds it here.
  virtual void Fresh();

  DialerSession& session() { return *session_; }
  Program& program() { return session_->program; }
  RecordingConsole& console() { return session_->console; }
  FakeSerialPort& port() { return session_->port; }

  // Steps to queue: an extended key as it is, any other text typed key by key.
  void Queue(std::initializer_list<std::string> steps) { console().Steps(steps); }

  // Queues the steps, runs `work` on the program once (a screen, or a service
  // such as the save question), checks the run and gives what `work` gave.
  template <typename Work>
  auto RunOnce(Work work, std::initializer_list<std::string> steps = {}) {
    Queue(steps);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, Program&>>) {
      work(program());
      ExpectScriptUsedUp();
    } else {
      auto result = work(program());
      ExpectScriptUsedUp();
      return result;
    }
  }

  // Runs screens through the dispatch loop from `first` until one returns
  // `stop` (which is not run) or the program ends, then checks the run; the
  // screens run, in order.
  std::vector<Screen> RunUntil(Screen first, Screen stop);

  // The checks that end every run.
  void ExpectScriptUsedUp();

  // The screen as each key was read, with the bells and the open windows.
  const std::vector<KeySnapshot>& Seen() { return console().Snapshots(); }

 private:
  const int16_t mode_;
  std::unique_ptr<DialerSession> session_;
};

}  // namespace kestravo::test
