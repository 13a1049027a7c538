#include "terminal/line_rest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravo {
namespace {

constexpr int kRestMs = 10;

// One moment of the wait: at a time, what Resting answers then, and
// whether the wait serves the line there (after the look), with what the
// serving found.
struct Look {
  int64_t ms;
  bool resting;        // what Resting answers at ms
  bool serve = false;  // the wait serves the line at ms
  uint32_t taken = 0;
  bool more = false;
};

struct Case {
  std::string name;
  std::vector<Look> looks;
};

TEST(LineRest, TrickleRestsAndFloodDoesNot) {
  const std::vector<Case> cases = {
      {"nothing served yet: watched", {{100, false}}},
      {"served: rested for one rest, then watched again",
       {{100, false, true, 12}, {101, true}, {109, true}, {110, false}}},
      // 115200 baud: about 115 bytes a rest, each serving followed by a rest.
      {"a trickling line rests after every serving",
       {{100, false, true, 12},
        {100, true},
        {110, false, true, 115},
        {110, true},
        {120, false, true, 115},
        {121, true}}},
      {"a serving that took a busy amount does not rest the line",
       {{100, false, true, LineRest::kBusyBytes}, {100, false}, {101, false}}},
      {"one that took as much as there was room for does not either",
       {{100, false, true, 40, true}, {100, false}}},
      {"just under the busy amount is a trickle",
       {{100, false, true, LineRest::kBusyBytes - 1}, {100, true}}},
      // The program caught up with a flood for a moment: the next serving
      // brings little, and the flood goes on.
      {"within a rest of a busy serving the line stays watched",
       {{100, false, true, 2048, true},
        {101, false, true, 3},
        {101, false},
        {109, false, true, 50},
        {109, false}}},
      {"a rest after the last busy serving, it rests again",
       {{100, false, true, 2048, true}, {110, false, true, 50}, {110, true}, {120, false}}},
      {"a serving that took nothing (a write) rests the line as well",
       {{100, false, true, 0}, {105, true}, {110, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRest rest(kRestMs);
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      SCOPED_TRACE("look " + std::to_string(i) + " at " + std::to_string(look.ms) + " ms");
      EXPECT_EQ(rest.Resting(look.ms), look.resting);
      if (look.serve) rest.Served(look.ms, LineNews{look.taken, false, look.more});
    }
  }
}

TEST(LineRest, TimeLeftEndsWithTheRest) {
  LineRest rest(kRestMs);
  EXPECT_EQ(rest.MsLeft(50), 0);
  rest.Served(100, LineNews{5, false, false});
  EXPECT_EQ(rest.MsLeft(100), 10);
  EXPECT_EQ(rest.MsLeft(107), 3);
  EXPECT_EQ(rest.MsLeft(110), 0);
  EXPECT_EQ(rest.MsLeft(500), 0);
}

// A rest under way is held to a new length: shortened to none, the line is
// watched at once; shortened, it ends that much after the serving.
TEST(LineRest, ANewLengthHoldsTheRestUnderWay) {
  LineRest rest(kRestMs);
  rest.Served(100, LineNews{5, false, false});
  rest.SetRestMs(4);
  EXPECT_TRUE(rest.Resting(103));
  EXPECT_FALSE(rest.Resting(104));
  rest.Served(200, LineNews{5, false, false});
  rest.SetRestMs(0);
  EXPECT_FALSE(rest.Resting(200));
  EXPECT_EQ(rest.MsLeft(200), 0);
}

TEST(LineRest, NoRestWatchesTheLineAllTheTime) {
  LineRest rest(kRestMs);
  rest.SetRestMs(0);
  rest.Served(100, LineNews{1, false, false});
  EXPECT_FALSE(rest.Resting(100));
  EXPECT_EQ(rest.MsLeft(100), 0);
}

}  // namespace
}  // namespace kestravo
