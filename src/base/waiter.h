// The one wait: every place that waits blocks here, in a single poll() over
// the descriptors it watches.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace kestravo {

// Blocks until one of fds is ready or timeoutMs has passed (-1: no limit).
// A signal that interrupts the wait resumes it with the time left, so the
// caller sees only readiness or the end of the time. Returns how many
// descriptors are ready, 0 when the time ran out; any other failure of
// poll() is fatal.
int WaitForDescriptors(pollfd* fds, size_t count, int timeoutMs);

// Sleeps for about ms milliseconds, resumed after signals.
void PauseMs(int ms);

}  // namespace kestravo
