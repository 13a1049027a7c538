// The ports' way into the program's one wait. A line that must wait on its
// own (a connection being made, a name being looked up, a server's answers,
// a transmitter that takes nothing, the modem lines) waits here, so the
// keyboard is read meanwhile and Esc ends the wait. The ports live below
// the terminal and know it only through this; the console implements it,
// and a plain poll stands in where there is no console (tools, tests).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/line_source.h"

namespace kestravo {

// How long a wait that says what it waits for lasts before it says so.
inline constexpr int kWaitToldAfterMs = 330;

// What a long wait tells the user, on a line of its own, once it has lasted
// kWaitToldAfterMs: the waits for one thing (the lookup and the connects of
// one connection) share one, so it is told once, counted from the first.
struct WaitNotice {
  std::string_view text;  // "Connecting to HOST:PORT ..."
  int64_t startMs = 0;    // when the waiting began (MonotonicMs)
  bool told = false;      // set once it has been shown
};

class LineWait {
 public:
  enum class End {
    Ready,   // the descriptor showed an event asked for, a hang-up or an error
    TimeUp,  // the deadline came first
    Esc,     // the user typed Esc: the caller gives up and leaves as Esc leaves there
  };
  struct Result {
    End end = End::TimeUp;
    short revents = 0;  // what the descriptor showed, with Ready
  };

  virtual ~LineWait() = default;

  // Blocks until `fd` shows one of `events` (kLine* values; a hang-up or an
  // error always ends the wait), until MonotonicMs reaches `deadlineMs`, or
  // until an Esc is among the keys typed and not taken (it stays there for
  // the key reads). An fd of -1 only waits out the time. With a notice, its
  // text is shown when it is due and has not been told. Other keys typed
  // meanwhile are kept, in order.
  virtual Result WaitFor(int fd, short events, int64_t deadlineMs,
                         WaitNotice* notice = nullptr) = 0;
};

// poll() alone: no keyboard, nothing shown. One for the whole run.
LineWait& PlainLineWait();

// A transmitter's wait for room in `wait`: true when `fd` takes bytes within
// timeoutMs; false when the time is up, on Esc, and when the descriptor
// hung up or failed, which also sets `gone`.
bool WaitForRoom(LineWait& wait, int fd, int timeoutMs, bool& gone);

// The one wait as the layers below the terminal know it (the console, to
// the serial driver and the communications interface): it watches the line
// source it is given, tells whether Esc was typed, and takes a line's own
// waits.
class LineWatch : public KeyWatch, public LineWait {
 public:
  ~LineWatch() override = default;

  void SetLineSource(LineSource* source) { line_ = source; }
  LineSource* Line() const { return line_; }

 private:
  LineSource* line_ = nullptr;
};

}  // namespace kestravo
