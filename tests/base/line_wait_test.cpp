#include "base/line_wait.h"

#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"

namespace kestravo {
namespace {

// A wait that ends as the test says, and keeps what it was asked.
class AnsweringWait : public LineWait {
 public:
  explicit AnsweringWait(Result answer) : answer_(answer) {}
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice*) override {
    askedFd = fd;
    askedEvents = events;
    askedDeadline = deadlineMs;
    return answer_;
  }
  int askedFd = -1;
  short askedEvents = 0;
  int64_t askedDeadline = 0;

 private:
  Result answer_;
};

// A transmitter's wait for room: room is room only when the line can take
// bytes; a line that hung up or failed has gone, which the caller is told
// so that it stops sending; the time running out and an Esc are neither.
TEST(WaitForRoom, RoomOnlyWhenTheLineTakesBytesAndGoneWhenItHungUpOrFailed) {
  struct Case {
    const char* name;
    LineWait::Result seen;
    bool room;
    bool gone;
  };
  using End = LineWait::End;
  const Case cases[] = {
      {"writable", {End::Ready, kLineWritable}, true, false},
      {"hung up", {End::Ready, kLineHungUp}, false, true},
      {"writable and hung up", {End::Ready, kLineWritable | kLineHungUp}, false, true},
      {"an error", {End::Ready, kLineWritable | kLineError}, false, true},
      {"no longer a descriptor", {End::Ready, kLineInvalid}, false, true},
      {"the time ran out", {End::TimeUp, 0}, false, false},
      {"Esc", {End::Esc, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringWait wait(c.seen);
    bool gone = false;
    const int64_t before = MonotonicMs();
    EXPECT_EQ(WaitForRoom(wait, 9, 250, gone), c.room);
    const int64_t after = MonotonicMs();
    EXPECT_EQ(gone, c.gone);
    EXPECT_EQ(wait.askedFd, 9);
    EXPECT_EQ(wait.askedEvents, kLineWritable);
    // The time-out counts from the call.
    EXPECT_GE(wait.askedDeadline, before + 250);
    EXPECT_LE(wait.askedDeadline, after + 250);
  }
}

}  // namespace
}  // namespace kestravo
