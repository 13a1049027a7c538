// The PC's screen output and keyboard as the program sees them. The real
// terminal (platform/terminal) and the scripted stand-in of the tests
// (tests/support) both implement it.
#pragma once

#include <cstdint>

#include "platform/pc_keys.h"
#include "platform/screen_image.h"
#include "platform/scroll_record.h"

namespace kestravo {

// What the one wait asks of the line and reports about it. They are the
// values of poll() on Linux, so the terminal passes them through unchanged.
inline constexpr short kLineReadable = 0x001;
inline constexpr short kLineWritable = 0x004;
inline constexpr short kLineError = 0x008;
inline constexpr short kLineHungUp = 0x010;
inline constexpr short kLineInvalid = 0x020;
inline constexpr short kLineGone = kLineError | kLineHungUp | kLineInvalid;

// The serial line's side of the one wait: while the program waits for a key
// the console also watches this descriptor and runs OnReady when it is ready,
// as the serial interrupt would.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual int Fd() const = 0;        // -1 when nothing is to be watched
  virtual short Events() const = 0;  // kLineReadable, kLineWritable wanted now
  // The line is ready for what `revents` says. When a rest of the line ends
  // (platform/line_rest.h) the console runs it with the events wanted and no
  // poll of the line before, so a read or write in it must not wait, and a
  // read may find nothing.
  virtual void OnReady(short revents) = 0;
  // How many bytes the source has read from its descriptor so far, in
  // OnReady or elsewhere: the wait judges by it whether the line is busy
  // (platform/line_rest.h).
  virtual uint64_t BytesRead() const { return 0; }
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

class Console : public KeyWatch {
 public:
  ~Console() override = default;

  // Brings the display up to date with the image; `bells` is the screen's
  // running count of bells, so a console sounds the ones it has not sounded.
  virtual void Present(const ScreenImage& image, int bells) = 0;
  // The same, with the screen's record of its row scrolls, which a console
  // drawing on a terminal can use to have the terminal scroll those rows
  // itself; one that has no use for it shows the image alone.
  virtual void PresentWithScrolls(const ScreenImage& image, int bells, const ScrollRecord&) {
    Present(image, bells);
  }

  // A key without waiting: "" when none is there.
  virtual PcKey PollKey() = 0;
  // Blocks (in the one wait) until a key arrives and returns it.
  virtual PcKey WaitKey() = 0;
  // Blocks until a key is there or the line had something, or timeoutMs
  // passed (-1: no limit). Returns without taking the key.
  virtual void WaitForActivity(int timeoutMs) = 0;

  // A console that cannot look ahead in its keys never ends a send's wait.
  bool EscTyped() override { return false; }
  // Throws away the keys typed and not taken yet, what the keyboard holds
  // now among them, except an Esc, which stays to be read next. Returns how
  // many keys went.
  virtual int DropTypedAhead() { return 0; }

  // The keyboard's insert toggle: off at start, flipped by every Ins.
  bool InsertToggle() const { return insertToggle_; }

  // A short pause while a window grows; the stand-ins of the tests skip it.
  virtual void AnimationPause() {}

  void SetLineSource(LineSource* source) { line_ = source; }
  LineSource* Line() const { return line_; }

 protected:
  void FlipInsert() { insertToggle_ = !insertToggle_; }

 private:
  bool insertToggle_ = false;
  LineSource* line_ = nullptr;
};

}  // namespace kestravo
