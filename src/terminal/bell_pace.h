// How often the terminal's bell rings. Pure: the caller passes the time, so
// tests drive it without a clock.
//
// Every BEL the line sends is one of the screen's bells, and a server (or a
// board's screen of art) can send them by the thousand: a terminal that
// sounded each would ring for minutes after the text had gone. A ring here
// stands for every bell that comes within the gap after it, so the terminal
// rings at most a few times a second, and a burst of any size rings once.
#pragma once

#include <cstdint>

namespace kestravo {

class BellPace {
 public:
  // Four rings a second at most.
  static constexpr int kGapMs = 250;

  explicit BellPace(int gapMs = kGapMs) : gapMs_(gapMs) {}
  // 0 rings every showing that brings bells.
  void SetGapMs(int ms) { gapMs_ = ms; }

  // `bells` new bells are shown at nowMs: how many rings to sound for them,
  // 1 or 0 (they are counted with the last ring).
  int Ring(int64_t nowMs, int bells);

 private:
  int gapMs_;
  bool rung_ = false;
  int64_t lastRing_ = 0;
};

}  // namespace kestravo
