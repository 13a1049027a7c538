/*
 * Turns bell counts into single rings spaced by time.
 */
#include "terminal/bell_pace.h"

namespace kestravo {

int BellPace::Ring(int64_t nowMs, int bells) {
  if (bells <= 0) return 0;
  // Suppressed bells leave lastRing_ alone, never extending the gap.
  if (rung_ && nowMs - lastRing_ < gapMs_) return 0;
  rung_ = true;
  lastRing_ = nowMs;
  return 1;
}

}  // namespace kestravo
