// The serial line as the program's one wait sees it: what the wait asks of
// the line, what serving it found, and the keyboard's side of a wait of the
// line's own. Nothing here knows the terminal: the serial driver implements
// the line's side, the console the keyboard's.
#pragma once

#include <cstdint>

namespace kestravo {

// What the one wait asks of the line and reports about it. They are the
// values of poll() on Linux, so the terminal passes them through unchanged.
inline constexpr short kLineReadable = 0x001;
inline constexpr short kLineWritable = 0x004;
inline constexpr short kLineError = 0x008;
inline constexpr short kLineHungUp = 0x010;
inline constexpr short kLineInvalid = 0x020;
inline constexpr short kLineGone = kLineError | kLineHungUp | kLineInvalid;

// What one serving of the line found. Any of it ends a wait for the line, as
// a key ends a wait for the keyboard: a change of the line's state is news
// like a byte.
struct LineNews {
  uint32_t taken = 0;    // bytes read from the line
  bool changed = false;  // the line's state changed: it has gone, or failed
  bool more = false;     // the serving took as much as there was room for: more may wait
  bool Any() const { return taken > 0 || changed || more; }
};

// The serial line's side of the one wait: while the program waits, the
// console also watches this descriptor and serves the line when it is
// ready, as the serial interrupt would.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual int Fd() const = 0;        // -1 when nothing is to be watched
  virtual short Events() const = 0;  // kLineReadable, kLineWritable wanted now; 0 for nothing
  // Serves the line for what `revents` says and tells what it found. When a
  // rest of the line ends (terminal/line_rest.h) the wait serves it with the
  // events wanted and no poll of the line before, so a read or write here
  // must not wait, and a read may find nothing.
  virtual LineNews OnReady(short revents) = 0;
  // The line holds what the program has not taken and takes nothing more
  // until it has (a full receive ring): a wait for the line ends at once,
  // since no poll can tell it anything.
  virtual bool Full() const { return false; }
};

// The keyboard's side of a wait of the line's own: while the serial driver
// waits for a transmitter that takes nothing, it asks between short slices
// whether the user has typed Esc, so that no line keeps the program from
// ending.
class KeyWatch {
 public:
  virtual ~KeyWatch() = default;
  // Reads what the keyboard holds now, without waiting, and keeps it for the
  // key reads; true when an Esc is among the keys not taken yet.
  virtual bool EscTyped() = 0;
};

}  // namespace kestravo
