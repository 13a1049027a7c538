// The program's one wait: a single poll() over the keyboard, the terminal's
// wake-up and the serial line, with the keys typed and the line's rest. The
// system it runs on (the clock, the poll, the keyboard's read) comes through
// WaitWorld, so the console gives it the real ones and the wait's model test
// its own.
//
// The contract of one pass (Pass), which every wait is made of:
//   - It blocks in one poll, on the keyboard, the wake-up and, when the line
//     wants something and is not resting, the line. The poll's time is the
//     earliest of the caller's deadline, the end of the line's rest and the
//     moment a lone Esc is decided; without any of them it has none. So no
//     poll is without a deadline while the line is wanted and left out.
//   - Then it reads what the keyboard has and decodes it, and serves the
//     line when the poll found it ready, or without a poll of its own when
//     the rest ended with nothing else come (a trickle costs one poll and
//     one read).
//   - It returns what serving the line found (LineNews: bytes, the line gone
//     or failed, more waiting) and whether the poll saw the line hang up.
// The waits built on it:
//   ForActivity  until a key is there, the line had news, or the deadline
//   ForKey       until a key is there; the line is served meanwhile
//   ForDescriptor  a line's own wait (base/line_wait.h): until its
//                descriptor is ready, the deadline, or Esc
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "base/line_source.h"
#include "base/line_wait.h"
#include "terminal/key_decoder.h"
#include "terminal/line_rest.h"
#include "terminal/pc_keys.h"

namespace kestravo {

// After the line has been served it is left out of the wait this long, so
// that a busy line wakes the program about a hundred times a second rather
// than for every piece that arrives. The tty driver's buffer and the receive
// ring hold far more than the 115 bytes that 115200 baud brings meanwhile.
// A line far faster than that is not rested at all (terminal/line_rest.h).
inline constexpr int kLineRestMs = 10;

// How long after a pass found the keyboard quiet a key read without waiting
// takes that for an answer (counted in whole milliseconds: one to two).
inline constexpr int kKeyboardFreshMs = 2;

// The most keys held, not taken yet (a paste while a send stalls, keys typed
// while the screen cannot be seen); more are dropped and counted. An Esc is
// always kept.
inline constexpr size_t kMostKeysHeld = 4096;

// One descriptor of the pass's poll.
struct WaitWatch {
  int fd = -1;
  short events = 0;
  short revents = 0;
};

// The system the wait runs on.
class WaitWorld {
 public:
  virtual ~WaitWorld() = default;
  // Milliseconds of a clock that never goes back.
  virtual int64_t NowMs() = 0;
  // One poll over `watches` (negative fds are left out) for at most
  // timeoutMs (-1: no limit): sets each revents, returns how many are
  // ready, 0 when the time ran out.
  virtual int Poll(WaitWatch* watches, size_t count, int timeoutMs) = 0;
  virtual int KeyboardFd() const = 0;
  virtual int WakeFd() const = 0;  // -1: none
  // Reads what the keyboard has after the poll found it ready: the number of
  // bytes (0 when nothing was there after all). A keyboard that has gone
  // away is the world's to deal with (the terminal's: a fatal end).
  virtual size_t ReadKeyboard(char* buffer, size_t capacity) = 0;
  // The poll found the wake-up ready: emptied and answered (a repaint).
  virtual void Woken() {}
  // A key decoded, held or dropped by the cap (the console flips its insert
  // toggle on every Ins, as the keyboard does).
  virtual void KeyTyped(const PcKey&) {}
};

class OneWait {
 public:
  explicit OneWait(WaitWorld& world, int restMs = kLineRestMs);
  OneWait(const OneWait&) = delete;
  OneWait& operator=(const OneWait&) = delete;

  // How long the line is left out after a serving (0 watches it all the
  // time).
  void SetLineRest(int ms) { rest_.SetRestMs(ms); }

  struct PassEnd {
    LineNews news;        // what serving the line found; nothing when it was not served
    bool served = false;  // the line was served
    bool hungUp = false;  // the poll saw the line hang up or fail
  };
  // One pass, as the contract above says. `line` may be null. `deadlineMs`
  // is on the world's clock, -1 for none. With `watchLine` false the line is
  // neither watched nor served; a pass that sees it hang up clears it, so
  // that a line that stays hung up does not end every later pass of the
  // same wait.
  PassEnd Pass(LineSource* line, int64_t deadlineMs, bool& watchLine, bool rests = true);

  // Blocks until a key is there, the line has news (or the poll saw it hang
  // up), or timeoutMs has passed (-1: no limit). Returns the line's news. A
  // line that is Full ends it at once, with `more`.
  LineNews ForActivity(LineSource* line, int timeoutMs);
  // Blocks until a key is there, serving the line meanwhile.
  void ForKey(LineSource* line);
  // A line's own wait, for LineWait::WaitFor: the line source is not served
  // (the caller is inside the line's own code). With a notice, `tell` shows
  // its text once it is due and has not been told.
  LineWait::Result ForDescriptor(int fd, short events, int64_t deadlineMs, WaitNotice* notice,
                                 const std::function<void(std::string_view)>& tell);

  // A look at the keyboard without waiting: one pass that watches no line.
  void LookAtKeyboard();
  // Reads what the keyboard holds now, for as long as it has something (a
  // bounded number of reads), without waiting.
  void ReadWaitingKeys();
  // The last pass found the keyboard quiet kKeyboardFreshMs ago or less, and
  // no Esc waits to be decided: a key read without waiting may take that
  // for an answer, since a key typed since is seen by the next wait, which
  // ends at once for it.
  bool KeyboardFresh();

  // Keys held: while held (a terminal too small to show the screen) none is
  // given out, and none ends a wait.
  void HoldKeys(bool hold) { keysHeld_ = hold; }
  bool KeyReady() const { return !keys_.empty() && !keysHeld_; }
  PcKey TakeKey();
  // An Esc is among the keys not taken yet.
  bool EscWaiting() const { return escapes_ > 0; }
  // Throws away the keys not taken yet but an Esc, which stays to be read
  // next; returns how many went, those the cap dropped among them.
  int DropKeys();
  // Forgets what the last pass found the keyboard to be (a new start).
  void Reset();

 private:
  int Timeout(int64_t deadlineMs, int64_t nowMs) const;
  void ReadKeyboard();
  void TakeKeys();
  void Hold(const PcKey& key);
  size_t FirstKeyLength() const { return keys_.front() == kExtendedLead ? 2 : 1; }

  WaitWorld& world_;
  LineRest rest_;
  KeyDecoder decoder_;
  std::vector<PcKey> decoded_;
  // The keys not taken yet, as the PC gives them: one byte, or 0 and the
  // scan code; the decoder never gives a lone 0.
  std::deque<char> keys_;
  size_t keyCount_ = 0;
  int escapes_ = 0;  // how many of them are Esc
  int capped_ = 0;   // keys dropped since the last DropKeys, the queue being full
  bool keysHeld_ = false;
  bool keyboardQuiet_ = false;   // the last poll found the keyboard quiet...
  int64_t keyboardQuietAt_ = 0;  // ...at this time
};

}  // namespace kestravo
