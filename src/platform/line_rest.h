// When the one wait leaves the serial line out for a while after serving it.
// Pure: the caller passes the time and how many bytes the line has brought,
// so tests drive it without a clock.
//
// A line that trickles (115200 baud brings about 12 bytes a millisecond) is
// rested after each serving, so that the program wakes about a hundred times
// a second rather than for every piece. A line that brings far more than a
// serial rate does within one rest (a flood, a burst from a fast adapter) is
// not rested: resting it would only let text pile up until the receive ring
// overflows, and a program that has caught up with it for a moment would
// sleep while it waits to be read.
#pragma once

#include <cstdint>

namespace kestravo {

class LineRest {
 public:
  // At or above this many bytes per rest the line counts as busy: nine times
  // what 115200 baud brings in 10 ms, half of the driver's receive ring.
  static constexpr uint64_t kBusyBytes = 1024;

  explicit LineRest(int restMs) : restMs_(restMs) {}

  // 0 never rests the line.
  void SetRestMs(int ms) { restMs_ = ms; }

  // The wait has served the line at nowMs: it rests from here.
  void Served(int64_t nowMs) { restUntil_ = nowMs + restMs_; }

  // Whether a wait that starts at nowMs leaves the line out. `taken` is how
  // many bytes the line has brought since it was opened, however they were
  // read; a count lower than the last one seen (another line) starts afresh.
  bool Resting(int64_t nowMs, uint64_t taken);

  // Milliseconds from nowMs until the rest ends (0 when it has).
  int MsLeft(int64_t nowMs) const {
    return nowMs >= restUntil_ ? 0 : static_cast<int>(restUntil_ - nowMs);
  }

 private:
  int restMs_;
  int64_t restUntil_ = 0;
  // The line's speed is judged over periods of at least one rest, each
  // closed by the first look after its end: the bytes of the last closed
  // period and of the one still open.
  int64_t periodStart_ = 0;
  uint64_t periodTaken_ = 0;  // the line's count when the period opened
  uint64_t lastTaken_ = 0;    // the count at the last look
  bool busy_ = false;         // the last closed period brought kBusyBytes per rest
};

}  // namespace kestravo
