// The one wait's promises one at a time, in a still world: a clock that
// moves only while a poll waits (or when the test says time passes), a
// keyboard and a line that are ready when the test makes them so. A poll
// without a limit that nothing ends stands for an hour gone.

#include "terminal/one_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestravo {
namespace {

constexpr int kKeyboardFd = 3;
constexpr int kLineFd = 7;
constexpr int64_t kAnHour = 3600 * 1000;

// A line that has `pending` bytes for the wait, or stays hung up.
class TestLine : public LineSource {
 public:
  explicit TestLine(int64_t& clock) : clock_(clock) {}
  int Fd() const override { return kLineFd; }
  short Events() const override { return kLineReadable; }
  LineNews OnReady(short) override {
    ++servings;
    // Serving takes a moment of its own.
    if (hungUp) ++clock_;
    const LineNews news{pending, false, false};
    pending = 0;
    return news;
  }
  short Ready(short events) const {
    return static_cast<short>((pending > 0 ? events & kLineReadable : 0) |
                              (hungUp ? kLineHungUp : 0));
  }

  uint32_t pending = 0;
  bool hungUp = false;
  int servings = 0;

 private:
  int64_t& clock_;
};

class StillWorld : public WaitWorld {
 public:
  int64_t NowMs() override { return clock; }
  int KeyboardFd() const override { return kKeyboardFd; }
  int WakeFd() const override { return -1; }
  size_t ReadKeyboard(char* buffer, size_t capacity) override {
    const size_t n = std::min(capacity, keys.size());
    keys.copy(buffer, n);
    keys.erase(0, n);
    return n;
  }
  int Poll(WaitWatch* watches, size_t count, int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    const int64_t limit = timeoutMs < 0 ? clock + kAnHour : clock + timeoutMs;
    for (;;) {
      while (!schedule.empty() && schedule.begin()->first <= clock) {
        const std::function<void()> happening = schedule.begin()->second;
        schedule.erase(schedule.begin());
        happening();
      }
      int ready = 0;
      for (size_t i = 0; i < count; ++i) {
        WaitWatch& w = watches[i];
        w.revents = 0;
        if (w.fd == kKeyboardFd && !keys.empty()) w.revents = kLineReadable;
        if (w.fd == kLineFd) w.revents = line != nullptr ? line->Ready(w.events) : lineReady;
        ready += w.revents != 0;
      }
      if (ready > 0 || timeoutMs == 0) return ready;
      const int64_t next = schedule.empty() ? INT64_MAX : schedule.begin()->first;
      if (next > limit) {
        clock = limit;
        return 0;
      }
      clock = next;
    }
  }

  // The typing of a lone Esc, decided by the wait's next look once the
  // decoder's wait for more is over.
  void TypeLoneEsc(OneWait& wait) {
    keys += '\x1b';
    wait.ReadWaitingKeys();
    clock += KeyDecoder::kEscWaitMs;
    wait.LookAtKeyboard();
  }

  int64_t clock = 5000;
  std::string keys;
  std::vector<int> timeouts;  // every poll's time limit
  std::multimap<int64_t, std::function<void()>> schedule;
  const TestLine* line = nullptr;
  short lineReady = 0;  // what a line's own descriptor shows
};

// A line's own wait whose deadline has already passed (a transmitter's
// first look, a clock that ticked since the deadline was set) looks once
// without waiting and ends: it never becomes a wait without a limit.
TEST(OneWait, ALinesOwnWaitWhoseDeadlineHasPassedLooksOnceAndEnds) {
  StillWorld world;
  OneWait wait(world);
  const int64_t start = world.clock;
  const LineWait::Result seen = wait.ForDescriptor(kLineFd, kLineWritable, start - 5, nullptr, {});
  EXPECT_EQ(seen.end, LineWait::End::TimeUp);
  EXPECT_EQ(world.timeouts, std::vector<int>{0});
  EXPECT_EQ(world.clock, start);
}

// An Esc typed before a line's own wait ends it at once, without waiting
// out its deadline; once the Esc is taken, the next such wait runs its
// time.
TEST(OneWait, AnEscTypedBeforeALinesOwnWaitEndsItAtOnceAndOnlyOnce) {
  StillWorld world;
  OneWait wait(world);
  world.TypeLoneEsc(wait);
  ASSERT_TRUE(wait.EscWaiting());
  const int64_t start = world.clock;
  EXPECT_EQ(wait.ForDescriptor(kLineFd, kLineWritable, start + 2000, nullptr, {}).end,
            LineWait::End::Esc);
  EXPECT_EQ(world.clock, start);
  ASSERT_TRUE(wait.KeyReady());
  EXPECT_EQ(wait.TakeKey(), kEscKey);
  EXPECT_FALSE(wait.EscWaiting());
  EXPECT_EQ(wait.ForDescriptor(kLineFd, kLineWritable, start + 50, nullptr, {}).end,
            LineWait::End::TimeUp);
  EXPECT_EQ(world.clock, start + 50);
}

// A paste far longer than the keys held, an Esc after it: the first
// kMostKeysHeld keys are held, the rest dropped and counted, and the Esc is
// kept wherever it came; dropping the keys typed ahead counts every key
// that went, and leaves the Esc to be read next.
TEST(OneWait, KeysHeldAreCappedButAnEscIsAlwaysKept) {
  const size_t typed = kMostKeysHeld + 904;
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "taken");
    StillWorld world;
    OneWait wait(world);
    world.keys = std::string(typed, 'a');
    wait.ReadWaitingKeys();
    world.TypeLoneEsc(wait);
    EXPECT_TRUE(wait.EscWaiting());
    size_t letters = 0;
    if (drop) {
      EXPECT_EQ(wait.DropKeys(), static_cast<int>(typed));
    }
    PcKey last;
    while (wait.KeyReady()) {
      last = wait.TakeKey();
      if (last == "a") ++letters;
    }
    EXPECT_EQ(letters, drop ? 0u : kMostKeysHeld);
    EXPECT_EQ(last, kEscKey);
    EXPECT_FALSE(wait.EscWaiting());
  }
}

// A trickle: a piece read, then another a moment later. The second is
// read when the line's rest ends, not as it comes; once the line is quiet
// the wait sleeps until something happens, without waking every rest.
TEST(OneWait, ATrickleIsReadAtTheEndOfEachRestAndAQuietLineCostsNoWakeUps) {
  StillWorld world;
  TestLine line(world.clock);
  world.line = &line;
  OneWait wait(world);
  line.pending = 12;
  EXPECT_EQ(wait.ForActivity(&line, -1).taken, 12u);
  const int64_t served = world.clock;

  world.schedule.emplace(served + 1, [&] { line.pending = 5; });
  EXPECT_EQ(wait.ForActivity(&line, -1).taken, 5u);
  EXPECT_EQ(world.clock, served + kLineRestMs);

  world.schedule.emplace(served + 1000, [&] { world.keys += 'x'; });
  const size_t polls = world.timeouts.size();
  EXPECT_FALSE(wait.ForActivity(&line, -1).Any());
  EXPECT_TRUE(wait.KeyReady());
  EXPECT_EQ(world.clock, served + 1000);
  EXPECT_LE(world.timeouts.size() - polls, 2u) << "a quiet line woke the wait";
}

// A line that stays hung up is ready on every poll: the wait that saw it
// stops watching it, so a wait for a key sleeps until the key comes.
TEST(OneWait, ALineThatStaysHungUpIsServedOnceByTheWaitThatSawIt) {
  StillWorld world;
  TestLine line(world.clock);
  world.line = &line;
  line.hungUp = true;
  OneWait wait(world);
  world.schedule.emplace(world.clock + 1000, [&] { world.keys += 'x'; });
  wait.ForKey(&line);
  EXPECT_EQ(wait.TakeKey(), "x");
  EXPECT_EQ(line.servings, 1);
}

// A long wait of the line tells what it waits for once, when it is due;
// telling takes a moment, and the wait still ends at its deadline.
TEST(OneWait, ALongWaitOfTheLineTellsWhatItWaitsForOnce) {
  StillWorld world;
  OneWait wait(world);
  const int64_t start = world.clock;
  WaitNotice notice{"Connecting to modemhost:3000 ...", start, false};
  std::vector<int64_t> toldAt;
  const auto tell = [&](std::string_view) {
    toldAt.push_back(world.clock);
    ++world.clock;
  };
  EXPECT_EQ(wait.ForDescriptor(kLineFd, kLineWritable, start + 1000, &notice, tell).end,
            LineWait::End::TimeUp);
  EXPECT_EQ(toldAt, std::vector<int64_t>{start + kWaitToldAfterMs});
  EXPECT_TRUE(notice.told);
  EXPECT_EQ(world.clock, start + 1000);
}

}  // namespace
}  // namespace kestravo
