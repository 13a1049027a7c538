#include "base/line_wait.h"

#include <poll.h>

#include "base/clock.h"
#include "base/waiter.h"

namespace kestravo {
namespace {

class PollOnly : public LineWait {
 public:
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice*) override {
    const int64_t left = deadlineMs - MonotonicMs();
    pollfd watched{fd, events, 0};
    const int ready =
        WaitForDescriptors(&watched, fd >= 0 ? 1 : 0, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0 && watched.revents != 0) return Result{End::Ready, watched.revents};
    return Result{End::TimeUp, 0};
  }
};

}  // namespace

bool WaitForRoom(LineWait& wait, int fd, int timeoutMs, bool& gone) {
  const LineWait::Result seen = wait.WaitFor(fd, POLLOUT, MonotonicMs() + timeoutMs);
  if (seen.end != LineWait::End::Ready) return false;
  if ((seen.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    gone = true;
    return false;
  }
  return (seen.revents & POLLOUT) != 0;
}

LineWait& PlainLineWait() {
  // Holds nothing: one for the whole run.
  static PollOnly wait;
  return wait;
}

}  // namespace kestravo
