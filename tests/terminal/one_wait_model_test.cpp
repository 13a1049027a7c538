// The one wait driven for real (terminal/one_wait) with the serial driver
// over a line of the test's, in a world of the test's: a clock that moves
// only when a poll waits, a poll that answers from the world's state, a
// keyboard and a far end that do what the script or a seeded random walk
// says. Every poll and every wait is checked against what the wait
// promises:
//   - a loss of the line is reported by the wait in which it was found, and
//     it is found within two rests of the far end's going;
//   - no poll goes without a deadline while the line wants something and is
//     left out, or while a lone Esc is still to be decided, or while a wait
//     for the line runs with a full ring;
//   - no wait for the line returns with nothing to report before its time,
//     and none spins.
// KESTRAVO_WAIT_SEED=N walks with seed N again; every run prints its seed.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "serial/serial_driver.h"
#include "terminal/one_wait.h"

namespace kestravo {
namespace {

constexpr int kKeyboardFd = 3;
constexpr int kWakeFd = 4;
constexpr int kLineFd = 7;

// How the far end's going shows: a socket reads the end of the stream; a
// tty reports a hang-up on every poll, and its reads fail.
enum class LineKind { Socket, Tty };

// The line's far end and the device between: what has arrived and not been
// read, whether the far end has gone, how much the transmitter takes.
class ModelLine : public SerialPort {
 public:
  explicit ModelLine(const int64_t& clock) : clock_(clock) {}

  bool Open(int16_t, const LineFormat&) override {
    open_ = true;
    gone_ = false;
    closedAt_ = -1;
    incoming_.clear();
    return true;
  }
  bool Configure(const LineFormat&) override { return open_ && !gone_; }
  void Close(bool) override { open_ = false; }
  void SetModemControl(uint8_t) override {}
  uint8_t ModemStatus() override { return kModemCts | kModemDsr; }
  int Read(uint8_t* buffer, int capacity) override {
    if (!open_ || gone_) return -1;
    ++reads;
    lastReadAt = clock_;
    if (!incoming_.empty()) {
      const int n = std::min<int>(capacity, static_cast<int>(incoming_.size()));
      for (int i = 0; i < n; ++i) {
        buffer[i] = incoming_.front();
        incoming_.pop_front();
      }
      return n;
    }
    if (Closed()) {
      Lose();
      return -1;
    }
    return 0;
  }
  int Write(const uint8_t*, int count) override {
    if (!open_ || gone_) return -1;
    if (Closed()) {
      Lose();
      return -1;
    }
    const int n = writeRoom < 0 ? count : std::min(count, writeRoom);
    if (writeRoom >= 0) writeRoom -= n;
    return n;
  }
  void DiscardInput() override { incoming_.clear(); }
  bool WaitWritable(int) override { return open_ && !gone_ && writeRoom != 0; }
  void Pause(int) override {}
  int Fd() const override { return open_ ? kLineFd : -1; }
  bool Gone() const override { return gone_; }
  void MarkGone() override {
    if (!gone_) Lose();
  }

  // What a poll of the device finds, of `events` and what is always told.
  short Ready(short events) const {
    if (!open_) return kLineInvalid;
    short ready = 0;
    if (!incoming_.empty() || (kind == LineKind::Socket && Closed())) ready |= kLineReadable;
    if (writeRoom != 0) ready |= kLineWritable;
    ready &= events;
    if (kind == LineKind::Tty && Closed()) ready |= kLineHungUp;
    return ready;
  }
  void Arrive(int bytes) {
    if (Closed()) return;
    for (int i = 0; i < bytes; ++i) incoming_.push_back(static_cast<uint8_t>('a' + i % 26));
  }
  void CloseFarEnd() {
    if (closedAt_ < 0) closedAt_ = clock_;
  }
  bool Closed() const { return closedAt_ >= 0; }
  int64_t ClosedAt() const { return closedAt_; }
  size_t Held() const { return incoming_.size(); }

  LineKind kind = LineKind::Socket;
  int writeRoom = -1;  // -1: takes everything; 0: takes nothing
  int reads = 0;
  int64_t lastReadAt = 0;
  // Where the loss was found: the clock then, and whether inside a wait for
  // the line.
  int64_t lostAt = -1;
  std::function<void()> onLoss;

 private:
  void Lose() {
    gone_ = true;
    lostAt = clock_;
    if (onLoss) onLoss();
  }

  const int64_t& clock_;
  bool open_ = false;
  bool gone_ = false;
  int64_t closedAt_ = -1;
  std::deque<uint8_t> incoming_;
};

// What happens in the world at a time.
struct Happening {
  enum Kind { Bytes, FarEndCloses, Typed, Woken, LineTakes } kind = Bytes;
  int bytes = 0;     // for Bytes
  std::string keys;  // for Typed, delivered whole
};

// Which wait of the program is running, for what its polls may do.
enum class Running { Nothing, ForActivity, ForKey, Other };

class ModelWorld : public WaitWorld {
 public:
  ModelWorld() : line(clock) {}

  // WaitWorld.
  int64_t NowMs() override { return clock; }
  int KeyboardFd() const override { return kKeyboardFd; }
  int WakeFd() const override { return kWakeFd; }
  size_t ReadKeyboard(char* buffer, size_t capacity) override {
    const size_t n = std::min(capacity, keyboard_.size());
    for (size_t i = 0; i < n; ++i) {
      buffer[i] = keyboard_.front();
      keyboard_.pop_front();
    }
    return n;
  }
  void Woken() override { wake_ = false; }
  void KeyTyped(const PcKey& key) override {
    if (key == kEscKey) ++escKeys_;
  }
  int Poll(WaitWatch* watches, size_t count, int timeoutMs) override {
    ++polls;
    Check(watches, count, timeoutMs);
    const int64_t start = clock;
    for (;;) {
      Apply();
      int ready = 0;
      for (size_t i = 0; i < count; ++i) {
        WaitWatch& w = watches[i];
        w.revents = 0;
        if (w.fd == kKeyboardFd && !keyboard_.empty()) w.revents = kLineReadable;
        if (w.fd == kWakeFd && wake_) w.revents = kLineReadable;
        if (w.fd == kLineFd) w.revents = line.Ready(w.events);
        ready += w.revents != 0;
      }
      if (ready > 0 || timeoutMs == 0) {
        SpinGuard(ready);
        return ready;
      }
      const int64_t limit = timeoutMs < 0 ? INT64_MAX : start + timeoutMs;
      if (schedule_.empty() && timeoutMs < 0) {
        // Nothing is to come but the user's keys (the line has gone, say):
        // one is typed a second later.
        At(clock + 1000, Happening{Happening::Typed, 0, "x"});
        continue;
      }
      const int64_t next = schedule_.empty() ? INT64_MAX : schedule_.begin()->first;
      if (next > limit) {
        clock = limit;
        return 0;
      }
      clock = std::max(clock, next);
    }
  }

  void At(int64_t ms, Happening happening) { schedule_.emplace(ms, std::move(happening)); }
  bool Scheduled() const { return !schedule_.empty(); }
  // Bytes of lone Escs the keyboard gave that the decoder has not yet made
  // an Esc key of.
  int EscsUndecided() const { return loneEscs_ - escKeys_; }

  void Fail(const std::string& what) {
    if (failure.empty()) failure = what + " (at " + std::to_string(clock) + " ms)";
  }

  int64_t clock = 1000;
  ModelLine line;
  SerialDriver* driver = nullptr;
  Running running = Running::Nothing;
  int polls = 0;
  std::string failure;

 private:
  void Apply() {
    while (!schedule_.empty() && schedule_.begin()->first <= clock) {
      const Happening h = schedule_.begin()->second;
      schedule_.erase(schedule_.begin());
      switch (h.kind) {
        case Happening::Bytes:
          line.Arrive(h.bytes);
          break;
        case Happening::FarEndCloses:
          line.CloseFarEnd();
          break;
        case Happening::Typed:
          if (h.keys == "\x1b") ++loneEscs_;
          keyboard_.insert(keyboard_.end(), h.keys.begin(), h.keys.end());
          break;
        case Happening::Woken:
          wake_ = true;
          break;
        case Happening::LineTakes:
          line.writeRoom = -1;
          break;
      }
    }
  }

  // What no poll may do.
  void Check(const WaitWatch* watches, size_t count, int timeoutMs) {
    if (timeoutMs >= 0) return;
    bool lineWatched = false;
    for (size_t i = 0; i < count; ++i) lineWatched |= watches[i].fd == kLineFd;
    const bool lineWants = running != Running::Other && driver->Fd() >= 0 && driver->Events() != 0;
    if (lineWants && !lineWatched)
      Fail("a poll without a deadline leaves out a line that wants something");
    if (EscsUndecided() > 0) Fail("a poll without a deadline while an Esc is to be decided");
    if (running == Running::ForActivity && driver->Full())
      Fail("a wait for the line polls without a deadline while its ring is full");
  }

  void SpinGuard(int ready) {
    if (clock != spinClock_) {
      spinClock_ = clock;
      spinPolls_ = 0;
    }
    if (++spinPolls_ > 10000)
      Fail("ten thousand polls at one moment: a wait that spins (" + std::to_string(ready) +
           " ready)");
  }

  std::multimap<int64_t, Happening> schedule_;
  std::deque<char> keyboard_;
  bool wake_ = false;
  int loneEscs_ = 0;
  int escKeys_ = 0;
  int64_t spinClock_ = -1;
  int spinPolls_ = 0;
};

// The program as it uses the wait: the dialer's pump after each wait for the
// line, the lists' key reads, and what it knows of the line's loss.
class Program {
 public:
  Program() : driver(world.line) {
    world.driver = &driver;
    world.line.onLoss = [this] { lossFoundIn_ = world.running; };
    Open();
  }

  void Open() {
    ASSERT_EQ(driver.Open(0, 6, 0, 1, 8, 0), kCommDone);
    lossFoundIn_ = Running::Nothing;
    told_ = false;
    toldAt = -1;
    forActivitySince_ = -1;
  }

  // A pass of the dialer: the pump's step (the keys and the ring taken, the
  // loss told), then a wait for the line, then the pump's step again.
  void WaitForActivity(int timeoutMs) {
    const int64_t start = world.clock;
    if (forActivitySince_ < 0) forActivitySince_ = start;
    Pump();
    const bool goneBefore = driver.LineGone();
    world.running = Running::ForActivity;
    const LineNews news = wait.ForActivity(&driver, timeoutMs);
    world.running = Running::Nothing;
    const bool timeUp = timeoutMs >= 0 && world.clock >= start + timeoutMs;
    if (!news.Any() && !wait.KeyReady() && !timeUp)
      world.Fail("a wait for the line returned before its time with nothing to report");
    if (!goneBefore && driver.LineGone() && lossFoundIn_ == Running::ForActivity && !news.changed)
      world.Fail("the wait that found the loss of the line did not report it");
    if (news.changed) MarkTold();
    Pump();
  }

  // A list's wait for a key; the ring is left as it is.
  void WaitForKey() {
    world.running = Running::ForKey;
    wait.ForKey(&driver);
    world.running = Running::Nothing;
    forActivitySince_ = -1;
    wait.TakeKey();
  }

  void Pump() {
    while (wait.KeyReady()) wait.TakeKey();
    // The pump takes the ring, and goes on while the line may hold more.
    for (int i = 0; i < 64; ++i) {
      driver.ReceivePending();
      std::array<uint8_t, kRingSize> taken;
      int16_t count = 0;
      driver.TakeAll(taken, count);
      if (!driver.DeviceMayHoldMore() || driver.LineGone()) break;
    }
    if (driver.LineGone()) MarkTold();
  }

  // The loss has been told: within two rests of the far end's going while
  // the program waited for the line throughout.
  void MarkTold() {
    if (told_) return;
    told_ = true;
    toldAt = world.clock;
    const int64_t closed = world.line.ClosedAt();
    if (closed < 0 || forActivitySince_ < 0) return;
    const int64_t from = std::max(closed, forActivitySince_);
    if (world.clock - from > 2 * kLineRestMs + 1)
      world.Fail("the loss was told " + std::to_string(world.clock - from) +
                 " ms after the far end went");
  }

  bool Told() const { return told_; }
  int64_t toldAt = -1;

  ModelWorld world;
  SerialDriver driver;
  OneWait wait{world};

 private:
  Running lossFoundIn_ = Running::Nothing;
  bool told_ = false;
  int64_t forActivitySince_ = -1;  // the program has waited for the line since then
};

Happening Bytes(int n) {
  return Happening{Happening::Bytes, n, {}};
}
Happening Closes() {
  return Happening{Happening::FarEndCloses, 0, {}};
}
Happening Typed(std::string keys) {
  return Happening{Happening::Typed, 0, std::move(keys)};
}

// A prompt after half a second of quiet, read by the wait; the far end goes
// at every moment of the rest that follows, and a little after it. Nothing
// is typed: the loss alone must end the wait.
TEST(OneWaitModel, ALossAtEveryPointOfARestIsReportedByItsWait) {
  for (LineKind kind : {LineKind::Socket, LineKind::Tty}) {
    for (int after = 0; after <= kLineRestMs + 2; ++after) {
      for (bool moreBefore : {false, true}) {
        SCOPED_TRACE(std::string(kind == LineKind::Tty ? "tty" : "socket") + ", gone " +
                     std::to_string(after) + " ms after the prompt" +
                     (moreBefore ? ", text just before" : ""));
        Program p;
        p.world.line.kind = kind;
        const int64_t prompt = p.world.clock + 500;
        p.world.At(prompt, Bytes(12));
        if (moreBefore && after > 0) p.world.At(prompt + after - 1, Bytes(5));
        p.world.At(prompt + after, Closes());
        for (int i = 0; i < 20 && !p.Told() && p.world.failure.empty(); ++i) p.WaitForActivity(-1);
        EXPECT_TRUE(p.Told());
        EXPECT_EQ(p.world.failure, "");
        EXPECT_LE(p.toldAt, prompt + after + 2 * kLineRestMs + 1);
      }
    }
  }
}

// A list waits for keys while the line floods: the ring fills and the line
// is left to the device. The next wait for the line ends at once, and the
// pump takes it all; the far end's going is told after what it sent.
TEST(OneWaitModel, AFullRingEndsAWaitForTheLineAtOnce) {
  Program p;
  p.world.line.kind = LineKind::Tty;
  p.world.At(p.world.clock + 5, Bytes(5000));
  p.world.At(p.world.clock + 6, Closes());
  p.world.At(p.world.clock + 50, Typed("x"));
  p.WaitForKey();
  EXPECT_TRUE(p.driver.Full());
  EXPECT_FALSE(p.driver.LineGone()) << "what the device holds is read before the loss";
  const int64_t before = p.world.clock;
  const int polls = p.world.polls;
  p.world.running = Running::ForActivity;
  const LineNews news = p.wait.ForActivity(&p.driver, -1);
  p.world.running = Running::Nothing;
  EXPECT_TRUE(news.more);
  EXPECT_EQ(p.world.clock, before);
  EXPECT_EQ(p.world.polls, polls);
  for (int i = 0; i < 5 && !p.Told(); ++i) p.WaitForActivity(-1);
  EXPECT_TRUE(p.Told());
  EXPECT_EQ(p.world.line.Held(), 0u);
  EXPECT_EQ(p.driver.BytesRead(), 5000u);
  EXPECT_EQ(p.world.failure, "");
}

// A lone Esc is decided within the wait, which then ends for it; an arrow
// key's sequence is one key at once.
TEST(OneWaitModel, ALoneEscIsDecidedAndEndsTheWait) {
  Program p;
  const int64_t typed = p.world.clock + 100;
  p.world.At(typed, Typed("\x1b"));
  p.world.At(typed + 5000, Typed("z"));
  p.world.running = Running::ForActivity;
  p.wait.ForActivity(&p.driver, -1);
  p.world.running = Running::Nothing;
  ASSERT_TRUE(p.wait.KeyReady());
  EXPECT_EQ(p.wait.TakeKey(), kEscKey);
  EXPECT_EQ(p.world.clock, typed + KeyDecoder::kEscWaitMs);
  p.world.At(p.world.clock + 10, Typed("\x1b[A"));
  p.wait.ForActivity(&p.driver, -1);
  EXPECT_EQ(p.wait.TakeKey(), ExtendedKey(kUpScan));
  EXPECT_EQ(p.world.failure, "");
}

// A line that takes nothing has bytes queued and never turns writable: the
// waits end at their deadlines, the keyboard still heard, and nothing spins.
TEST(OneWaitModel, ALineThatTakesNothingNeitherSpinsNorHoldsTheKeysBack) {
  Program p;
  p.world.line.writeRoom = 3;
  ASSERT_GT(p.driver.QueuedTextOutput("a login that the line does not take\r"), -1);
  ASSERT_GT(p.driver.TransmitCount(), 0);
  p.world.At(p.world.clock + 300, Typed("k"));
  const int64_t start = p.world.clock;
  p.WaitForActivity(100);
  EXPECT_EQ(p.world.clock, start + 100);
  EXPECT_LE(p.world.polls, 2);
  p.world.running = Running::ForKey;
  p.wait.ForKey(&p.driver);
  EXPECT_EQ(p.wait.TakeKey(), "k");
  EXPECT_EQ(p.world.clock, start + 300);
  EXPECT_EQ(p.world.failure, "");
}

// The seed of the walk: KESTRAVO_WAIT_SEED when set, else a fresh one.
unsigned WalkSeed() {
  if (const char* given = std::getenv("KESTRAVO_WAIT_SEED")) {
    unsigned seed = 0;
    const char* end = given + std::strlen(given);
    if (std::from_chars(given, end, seed).ptr == end) return seed;
    ADD_FAILURE() << "KESTRAVO_WAIT_SEED is no number: " << given;
  }
  return std::random_device{}();
}

// A random walk: keys (letters, arrows, lone Escs), text in trickles, pieces
// and floods, quiet moments, resizes, a line that stops taking and takes
// again, and far ends that go at any moment (often within a rest of the
// last read); the program waits for the line with and without deadlines and
// for keys in lists. After each loss the line is opened again.
TEST(OneWaitModel, ARandomWalkKeepsEveryPromise) {
  const unsigned seed = WalkSeed();
  std::cout << "seed " << seed << " (KESTRAVO_WAIT_SEED=" << seed << " repeats it)\n";
  SCOPED_TRACE("KESTRAVO_WAIT_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  const auto chance = [&](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Program p;
  constexpr int kSteps = 100000;
  int losses = 0;
  int keyWaits = 0;
  for (int step = 0; step < kSteps && p.world.failure.empty(); ++step) {
    ModelWorld& w = p.world;
    // The world's next happenings, always some ahead, so that a wait
    // without a deadline has something to end it.
    while (!w.Scheduled() || chance(30)) {
      const int64_t at = w.clock + between(0, chance(20) ? 600 : 15);
      const int kind = between(0, 99);
      if (kind < 40) {
        w.At(at, Bytes(chance(5) ? between(1000, 6000) : between(1, 120)));
      } else if (kind < 65) {
        static const char* const kKeys[] = {"a", "q", "\r", "\x1b[A", "\x1bOP", "\x1b"};
        w.At(at, Typed(kKeys[between(0, 5)]));
      } else if (kind < 68) {
        w.At(at, Happening{Happening::Woken, 0, {}});
      } else if (kind < 71 && !w.line.Closed()) {
        // Within a rest of the last read, or a moment from now.
        const int64_t when =
            chance(70) ? std::max(w.clock, w.line.lastReadAt + between(0, 12)) : at;
        w.At(when, Closes());
      } else if (kind < 73) {
        w.At(at, Happening{Happening::LineTakes, 0, {}});
      } else {
        break;
      }
    }
    if (p.driver.LineGone() && p.Told()) {
      ++losses;
      p.driver.CloseKeepLine();
      p.Open();
      w.line.kind = chance(50) ? LineKind::Socket : LineKind::Tty;
      continue;
    }
    const int action = between(0, 99);
    if (action < 70) {
      p.WaitForActivity(chance(60) ? -1 : between(0, 40));
    } else if (action < 82) {
      ++keyWaits;
      p.WaitForKey();
    } else if (action < 88) {
      p.wait.LookAtKeyboard();
    } else if (action < 92 && !p.driver.LineGone()) {
      // The dialer's own text, on a line that takes it all, a little, or
      // nothing at all.
      w.line.writeRoom = chance(50) ? -1 : between(0, 8);
      p.driver.QueuedTextOutput("D 5551234\r");
      p.Pump();
    } else {
      p.Pump();
    }
  }
  EXPECT_EQ(p.world.failure, "");
  EXPECT_GT(losses, 100) << "the walk met too few losses to tell";
  EXPECT_GT(keyWaits, 1000);
}

}  // namespace
}  // namespace kestravo
