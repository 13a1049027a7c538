#include "platform/line_rest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravo {
namespace {

constexpr int kRestMs = 10;

// One look of the wait: at a time, with the line's count of bytes then, and
// whether the line is to be left out; a serving (the wait ran the line)
// starts a rest at its time.
struct Look {
  int64_t ms;
  uint64_t taken;
  bool serve;    // the wait serves the line at ms (after the look)
  bool resting;  // what Resting answers
};

struct Case {
  std::string name;
  std::vector<Look> looks;
};

TEST(LineRest, TrickleRestsAndFloodDoesNot) {
  const std::vector<Case> cases = {
      {"nothing served yet: watched", {{100, 0, false, false}}},
      {"served: rested for one rest, then watched again",
       {{100, 0, true, false},
        {101, 12, false, true},
        {109, 12, false, true},
        {110, 12, false, false}}},
      // 115200 baud: about 115 bytes a rest, each serving followed by a rest.
      {"a trickling line rests after every serving",
       {{100, 0, true, false},
        {100, 12, false, true},
        {110, 115, true, false},
        {110, 115, false, true},
        {120, 230, true, false},
        {121, 230, false, true}}},
      // A flood: the passes read far more than a rest's worth in between.
      {"a line that brings a busy amount is not rested",
       {{100, 0, true, false},
        {101, 4096, false, false},
        {102, 8192, true, false},
        {102, 8192, false, false}}},
      // Still busy after a short quiet moment of the flood: the period that
      // closed brought plenty.
      {"the busy line stays watched through a moment without bytes",
       {{100, 0, true, false},
        {105, 6000, false, false},
        {112, 20000, true, false},
        {112, 20000, false, false},
        {113, 20000, true, false},
        {113, 20000, false, false}}},
      // Once a whole period has brought little, it rests again.
      {"a line that slows down rests again",
       {{100, 0, true, false},
        {105, 6000, false, false},
        {112, 20000, true, false},
        {125, 20100, true, false},
        {125, 20100, false, true}}},
      // The speed is per rest: 1000 bytes over 100 ms is a slow line.
      {"a long period is judged by its bytes per rest",
       {{100, 0, false, false}, {200, 1000, true, false}, {200, 1000, false, true}}},
      {"bytes per rest at the limit are busy",
       {{100, 0, false, false}, {120, 2048, true, false}, {120, 2048, false, false}}},
      // Another line (the port reopened) counts from its own start.
      {"a lower count starts afresh",
       {{100, 0, true, false},
        {105, 6000, false, false},
        {107, 6000, true, false},
        {108, 12, false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRest rest(kRestMs);
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      SCOPED_TRACE("look " + std::to_string(i) + " at " + std::to_string(look.ms) + " ms");
      EXPECT_EQ(rest.Resting(look.ms, look.taken), look.resting);
      if (look.serve) rest.Served(look.ms);
    }
  }
}

TEST(LineRest, TimeLeftEndsWithTheRest) {
  LineRest rest(kRestMs);
  EXPECT_EQ(rest.MsLeft(50), 0);
  rest.Served(100);
  EXPECT_EQ(rest.MsLeft(100), 10);
  EXPECT_EQ(rest.MsLeft(107), 3);
  EXPECT_EQ(rest.MsLeft(110), 0);
  EXPECT_EQ(rest.MsLeft(500), 0);
}

TEST(LineRest, NoRestWatchesTheLineAllTheTime) {
  LineRest rest(kRestMs);
  rest.SetRestMs(0);
  rest.Served(100);
  EXPECT_FALSE(rest.Resting(100, 1));
  EXPECT_EQ(rest.MsLeft(100), 0);
}

}  // namespace
}  // namespace kestravo
