#include "base/waiter.h"

#include <cerrno>
#include <ctime>

#include "base/clock.h"
#include "base/fatal.h"

namespace kestravo {

int WaitForDescriptors(pollfd* fds, size_t count, int timeoutMs) {
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  int wait = timeoutMs;
  for (;;) {
    const int ready = poll(fds, count, wait);
    if (ready >= 0) return ready;
    if (errno != EINTR) FatalErrno("Waiting for the keyboard failed", errno);
    if (deadline >= 0) {
      const int64_t left = deadline - MonotonicMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

void PauseMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace kestravo
