// The PC's screen output and keyboard as the program sees them. The real
// terminal (terminal/terminal) and the scripted stand-in of the tests
// (tests/support) both implement it. The console is also where the serial
// line waits: its one wait watches the line (LineSource), and a line's own
// wait goes through it (LineWait), so Esc is heard there too.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/line_source.h"
#include "base/line_wait.h"
#include "terminal/pc_keys.h"
#include "terminal/screen_image.h"
#include "terminal/scroll_record.h"

namespace kestravo {

class Console : public LineWatch {
 public:
  ~Console() override = default;

  // Brings the display up to date with the image; `bells` is the screen's
  // running count of bells, so a console sounds the ones it has not sounded.
  virtual void Present(const ScreenImage& image, int bells) = 0;
  // The same, with the screen's record of its row scrolls, which a console
  // drawing on a terminal can use to have the terminal scroll those rows
  // itself; one that has no use for it shows the image alone.
  virtual void PresentWithScrolls(const ScreenImage& image, int bells, const ScrollRecord&) {
    Present(image, bells);
  }

  // A key without waiting: "" when none is there.
  virtual PcKey PollKey() = 0;
  // Blocks (in the one wait) until a key arrives and returns it.
  virtual PcKey WaitKey() = 0;
  // Blocks until a key is there or the line had something, or timeoutMs
  // passed (-1: no limit). Returns without taking the key.
  virtual void WaitForActivity(int timeoutMs) = 0;

  // A console that cannot look ahead in its keys never ends a send's wait.
  bool EscTyped() override { return false; }
  // A console without a wait of its own waits in a plain poll.
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice = nullptr) override {
    return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
  }
  // What shows the user, on a line of its own, what a long wait of the line
  // waits for (set by the text interface, which owns the screen); empty:
  // nothing is shown.
  void SetWaitTeller(std::function<void(std::string_view)> teller) { teller_ = std::move(teller); }
  // Throws away the keys typed and not taken yet, what the keyboard holds
  // now among them, except an Esc, which stays to be read next. Returns how
  // many keys went.
  virtual int DropTypedAhead() { return 0; }

  // The keyboard's insert toggle: off at start, flipped by every Ins.
  bool InsertToggle() const { return insertToggle_; }

  // A short pause while a window grows; the stand-ins of the tests skip it.
  virtual void AnimationPause() {}

 protected:
  void FlipInsert() { insertToggle_ = !insertToggle_; }
  const std::function<void(std::string_view)>& WaitTeller() const { return teller_; }

 private:
  bool insertToggle_ = false;
  std::function<void(std::string_view)> teller_;
};

}  // namespace kestravo
