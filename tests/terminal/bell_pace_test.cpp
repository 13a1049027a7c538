#include "terminal/bell_pace.h"

#include <gtest/gtest.h>

#include <string>

namespace kestravo {
namespace {

// Each step: the time, how many new bells are shown then, and how many
// rings sound.
TEST(BellPace, ARingStandsForEveryBellWithinTheGapAfterIt) {
  struct Step {
    int64_t at;
    int bells;
    int rings;
  };
  const Step steps[] = {
      {5000, 0, 0},                     // no bell, no ring
      {5000, 100000, 1},                // a burst of any size rings once
      {5001, 1, 0},                     // within the gap: counted with that ring
      {5249, 3, 0},      {5250, 1, 1},  // the gap is over
      {5300, 0, 0},      {9000, 1, 1},  // long after
      {9000, 1, 0},
  };
  BellPace pace;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.bells) + " at " + std::to_string(s.at));
    EXPECT_EQ(pace.Ring(s.at, s.bells), s.rings);
  }
}

// A bell on every showing, a hundred a second, for ten seconds: four rings
// a second and the first at once. The first bell may come at any time, 0
// included.
TEST(BellPace, AFloodRingsAFewTimesASecond) {
  for (int64_t start : {int64_t{0}, int64_t{123456}}) {
    SCOPED_TRACE(start);
    BellPace pace;
    int rings = 0;
    for (int64_t t = start; t < start + 10000; t += 10) rings += pace.Ring(t, 1);
    EXPECT_EQ(rings, 40);
  }
}

TEST(BellPace, WithoutAGapEveryShowingWithBellsRingsOnce) {
  BellPace pace(0);
  EXPECT_EQ(pace.Ring(7, 2), 1);
  EXPECT_EQ(pace.Ring(7, 1), 1);
  EXPECT_EQ(pace.Ring(7, 0), 0);
}

}  // namespace
}  // namespace kestravo
