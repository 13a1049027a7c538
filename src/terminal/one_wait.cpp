#include "terminal/one_wait.h"

#include <algorithm>
#include <string_view>

namespace kestravo {
namespace {

// A keyboard read reads at most this many pieces at once, so that a paste
// still arriving cannot keep it from returning.
constexpr int kMostReadsAtOnce = 64;

// A line's own descriptor as a line source of one pass: ready once, then
// wanting nothing.
class Descriptor : public LineSource {
 public:
  Descriptor(int fd, short events) : fd_(fd), events_(events) {}
  int Fd() const override { return fd_; }
  short Events() const override { return revents_ != 0 ? 0 : events_; }
  LineNews OnReady(short revents) override {
    revents_ = revents;
    return LineNews{0, true, false};
  }
  short Revents() const { return revents_; }

 private:
  int fd_;
  short events_;
  short revents_ = 0;
};

}  // namespace

OneWait::OneWait(WaitWorld& world, int restMs) : world_(world), rest_(restMs) {}

int OneWait::Timeout(int64_t deadlineMs, int64_t nowMs) const {
  int64_t wait = deadlineMs < 0 ? -1 : std::max<int64_t>(deadlineMs - nowMs, 0);
  const int esc = decoder_.MsUntilDecided(nowMs);
  if (esc >= 0 && (wait < 0 || esc < wait)) wait = esc;
  return static_cast<int>(wait);
}

OneWait::PassEnd OneWait::Pass(LineSource* line, int64_t deadlineMs, bool& watchLine, bool rests) {
  WaitWatch watches[3];
  size_t count = 0;
  watches[count++] = WaitWatch{world_.KeyboardFd(), kLineReadable, 0};
  watches[count++] = WaitWatch{world_.WakeFd(), kLineReadable, 0};
  const int64_t now = world_.NowMs();
  const bool wanted = watchLine && line != nullptr && line->Fd() >= 0 && line->Events() != 0;
  const bool resting = wanted && rests && rest_.Resting(now);
  int timeoutMs = Timeout(deadlineMs, now);
  bool restEnds = false;  // the poll ends when the line's rest does
  if (wanted && !resting) {
    watches[count++] = WaitWatch{line->Fd(), line->Events(), 0};
  } else if (resting) {
    const int left = rest_.MsLeft(now);
    restEnds = timeoutMs < 0 || left <= timeoutMs;
    if (restEnds) timeoutMs = left;
  }

  const int ready = world_.Poll(watches, count, timeoutMs);

  if (watches[1].revents != 0) world_.Woken();
  keyboardQuiet_ = watches[0].revents == 0;
  keyboardQuietAt_ = world_.NowMs();
  if (!keyboardQuiet_) ReadKeyboard();
  PassEnd end;
  if (count == 3 && watches[2].revents != 0) {
    const short revents = watches[2].revents;
    end.news = line->OnReady(revents);
    end.served = true;
    if (rests) rest_.Served(world_.NowMs(), end.news);
    // A line that has hung up stays ready on every poll; the source stops
    // asking, and this wait does not ask again either.
    if ((revents & kLineGone) != 0) {
      end.hungUp = true;
      watchLine = false;
    }
  } else if (restEnds && ready == 0) {
    // The rest is over and nothing else came: the line is served at once,
    // as a poll of it would have found it ready had anything come. What the
    // serving finds is news like any other; a line with nothing for us is
    // watched by the next pass.
    end.news = line->OnReady(static_cast<short>(line->Events() & (kLineReadable | kLineWritable)));
    end.served = true;
    if (end.news.Any()) rest_.Served(world_.NowMs(), end.news);
  }
  TakeKeys();
  return end;
}

LineNews OneWait::ForActivity(LineSource* line, int timeoutMs) {
  if (line != nullptr && line->Full()) return LineNews{0, false, true};
  const int64_t deadline = timeoutMs < 0 ? -1 : world_.NowMs() + timeoutMs;
  bool watchLine = true;
  while (!KeyReady()) {
    const PassEnd end = Pass(line, deadline, watchLine);
    if (end.news.Any() || end.hungUp) return end.news;
    if (deadline >= 0 && world_.NowMs() >= deadline) break;
  }
  return LineNews{};
}

void OneWait::ForKey(LineSource* line) {
  bool watchLine = true;
  while (!KeyReady()) Pass(line, -1, watchLine);
}

LineWait::Result OneWait::ForDescriptor(int fd, short events, int64_t deadlineMs,
                                        WaitNotice* notice,
                                        const std::function<void(std::string_view)>& tell) {
  Descriptor watched(fd, events);
  const bool tells = notice != nullptr && !notice->told && !notice->text.empty() && tell;
  const int64_t tellAt = tells ? notice->startMs + kWaitToldAfterMs : -1;
  for (;;) {
    if (EscWaiting()) return LineWait::Result{LineWait::End::Esc, 0};
    const bool tellDue = tells && !notice->told;
    if (tellDue && world_.NowMs() >= tellAt) {
      notice->told = true;
      tell(notice->text);
    }
    const int64_t passEnd = tells && !notice->told ? std::min(deadlineMs, tellAt) : deadlineMs;
    bool watch = true;
    Pass(&watched, passEnd, watch, /*rests=*/false);
    if (watched.Revents() != 0) return LineWait::Result{LineWait::End::Ready, watched.Revents()};
    if (EscWaiting()) return LineWait::Result{LineWait::End::Esc, 0};
    if (world_.NowMs() >= deadlineMs) return LineWait::Result{LineWait::End::TimeUp, 0};
  }
}

void OneWait::LookAtKeyboard() {
  bool watchLine = false;
  Pass(nullptr, world_.NowMs(), watchLine, false);
}

void OneWait::ReadKeyboard() {
  char buffer[4096];
  const size_t n = world_.ReadKeyboard(buffer, sizeof buffer);
  if (n > 0) decoder_.Feed(std::string_view(buffer, n), world_.NowMs(), decoded_);
}

void OneWait::ReadWaitingKeys() {
  for (int i = 0; i < kMostReadsAtOnce; ++i) {
    WaitWatch keyboard{world_.KeyboardFd(), kLineReadable, 0};
    if (world_.Poll(&keyboard, 1, 0) == 0) break;
    ReadKeyboard();
  }
  TakeKeys();
}

bool OneWait::KeyboardFresh() {
  return keyboardQuiet_ && !decoder_.Pending() &&
         world_.NowMs() - keyboardQuietAt_ < kKeyboardFreshMs;
}

void OneWait::TakeKeys() {
  decoder_.Decide(world_.NowMs(), decoded_);
  for (const PcKey& key : decoded_) Hold(key);
  decoded_.clear();
}

void OneWait::Hold(const PcKey& key) {
  world_.KeyTyped(key);
  const bool esc = key == kEscKey;
  if (!esc && keyCount_ >= kMostKeysHeld) {
    ++capped_;
    return;
  }
  if (esc) ++escapes_;
  keys_.insert(keys_.end(), key.begin(), key.end());
  ++keyCount_;
}

PcKey OneWait::TakeKey() {
  const size_t length = FirstKeyLength();
  PcKey key(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(length));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(length));
  --keyCount_;
  if (key == kEscKey) --escapes_;
  return key;
}

int OneWait::DropKeys() {
  int dropped = static_cast<int>(keyCount_) + capped_;
  const bool esc = escapes_ > 0;
  keys_.clear();
  keyCount_ = 0;
  escapes_ = 0;
  capped_ = 0;
  if (esc) {
    keys_.push_back(static_cast<char>(kEscCode));
    keyCount_ = 1;
    escapes_ = 1;
    --dropped;
  }
  return dropped;
}

void OneWait::Reset() {
  keyboardQuiet_ = false;
}

}  // namespace kestravo
