/*
 * Judges the line's speed from its byte count over successive periods, and leaves it out only
 * while its rest runs and it is not busy.
 */
#include "platform/line_rest.h"

namespace kestravo {

bool LineRest::Resting(int64_t nowMs, uint64_t taken) {
  if (restMs_ <= 0) return false;
  if (taken < lastTaken_) {
    periodStart_ = nowMs;
    periodTaken_ = taken;
    busy_ = false;
  }
  lastTaken_ = taken;
  const uint64_t brought = taken - periodTaken_;
  const int64_t elapsed = nowMs - periodStart_;
  if (elapsed >= restMs_) {
    // Bytes per rest over the period that closes here.
    busy_ = brought * static_cast<uint64_t>(restMs_) >= kBusyBytes * static_cast<uint64_t>(elapsed);
    periodStart_ = nowMs;
    periodTaken_ = taken;
  } else if (brought >= kBusyBytes) {
    // A flood counts before its period ends: 1024 bytes within 4 ms of a 10 ms rest suffice.
    busy_ = true;
  }
  return nowMs < restUntil_ && !busy_;
}

}  // namespace kestravo
