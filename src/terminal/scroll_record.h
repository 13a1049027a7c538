// The row scrolls a screen has made, kept beside the screen image (not in it)
// so that a terminal can be told to scroll its own lines instead of being
// sent every moved cell again.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "terminal/screen_image.h"

namespace kestravo {

// Rows top..bottom moved by one line: up (the bottom row uncovered) or down
// (the top row uncovered), the uncovered row blank in fillAttr. The rectangle
// that scrolled may have been narrower than the screen; the cells beside it
// did not move.
struct ScrollStep {
  int top = 1;
  int bottom = kScreenRows;
  bool up = true;
  uint8_t fillAttr = 0x07;
  friend bool operator==(const ScrollStep&, const ScrollStep&) = default;
};

// The screen's latest scrolls, numbered from 1 in the order made, the way
// the bells are a running count: a console remembers the number it has
// shown and takes the steps after it.
class ScrollRecord {
 public:
  static constexpr int kKept = 8;

  void Add(const ScrollStep& step) {
    steps_[count_ % kKept] = step;
    ++count_;
  }
  uint64_t Count() const { return count_; }

  // Replaces `out` with the steps made after the first `shown`, oldest
  // first. False, `out` left empty, when some of them are no longer kept
  // (or `shown` is not a number this record has given).
  bool Since(uint64_t shown, std::vector<ScrollStep>& out) const {
    out.clear();
    if (shown > count_ || count_ - shown > kKept) return false;
    for (uint64_t n = shown; n < count_; ++n) out.push_back(steps_[n % kKept]);
    return true;
  }

 private:
  std::array<ScrollStep, kKept> steps_{};
  uint64_t count_ = 0;
};

}  // namespace kestravo
