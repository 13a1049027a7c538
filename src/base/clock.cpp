/*
 * Turns the kernel's monotonic time into whole milliseconds, dropping any remainder.
 */
#include "base/clock.h"

#include <ctime>

namespace kestravo {

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace kestravo
