// When the one wait leaves the serial line out for a while after serving it.
// Pure: the caller passes the time and what the serving found, so tests
// drive it without a clock or a device.
//
// A line that trickles (115200 baud brings about 12 bytes a millisecond) is
// rested after each serving, so that the program wakes about a hundred times
// a second rather than for every piece. A serving that brings far more than
// a serial rate does within one rest (a flood, a burst from a fast adapter),
// or as much as there was room for, does not rest the line: resting it
// would only let text pile up until the receive ring overflows, and a
// program that has caught up with it for a moment would sleep while it
// waits to be read.
#pragma once

#include <cstdint>

#include "base/line_source.h"

namespace kestravo {

class LineRest {
 public:
  // A serving that takes this many bytes or more finds the line busy: nine
  // times what 115200 baud brings in 10 ms, half of the driver's receive
  // ring.
  static constexpr uint32_t kBusyBytes = 1024;

  explicit LineRest(int restMs) : restMs_(restMs) {}

  // 0 never rests the line; a rest under way is held to the new length.
  void SetRestMs(int ms) {
    restMs_ = ms;
    if (restUntil_ > servedAt_ + ms) restUntil_ = servedAt_ + ms;
  }

  // The wait served the line at nowMs and found `news`: the line rests from
  // here, unless the serving found it busy or one did within the last rest
  // (a flood that the program has caught up with for a moment goes on).
  void Served(int64_t nowMs, const LineNews& news) {
    servedAt_ = nowMs;
    if (news.more || news.taken >= kBusyBytes) busyUntil_ = nowMs + restMs_;
    restUntil_ = nowMs < busyUntil_ || restMs_ <= 0 ? nowMs : nowMs + restMs_;
  }

  // Whether a wait that starts at nowMs leaves the line out.
  bool Resting(int64_t nowMs) const { return nowMs < restUntil_; }

  // Milliseconds from nowMs until the rest ends (0 when it has).
  int MsLeft(int64_t nowMs) const {
    return nowMs >= restUntil_ ? 0 : static_cast<int>(restUntil_ - nowMs);
  }

 private:
  int restMs_;
  int64_t servedAt_ = 0;
  int64_t restUntil_ = 0;
  int64_t busyUntil_ = 0;  // a busy serving keeps the line from resting until then
};

}  // namespace kestravo
