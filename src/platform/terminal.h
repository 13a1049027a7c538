// The real terminal as the PC's screen and keyboard: raw keyboard, the
// alternate screen drawn by the ANSI renderer, keys through the key decoder,
// and the one wait over the keyboard and the serial line.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/ansi_renderer.h"
#include "platform/bell_pace.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/line_rest.h"

namespace kestravo {

// After the line has been served it is left out of the wait this long, so
// that a busy line wakes the program about a hundred times a second rather
// than for every piece that arrives. The tty driver's buffer and the receive
// ring hold far more than the 115 bytes that 115200 baud brings meanwhile.
// A line far faster than that is not rested at all (platform/line_rest.h).
inline constexpr int kLineRestMs = 10;

// How long after a wait found the keyboard quiet a key read without waiting
// takes that for an answer (counted in whole milliseconds: one to two).
inline constexpr int kKeyboardFreshMs = 2;

// Whether the locale named by the environment (LC_ALL, else LC_CTYPE, else
// LANG; null or empty counts as unset) uses UTF-8.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

class TerminalConsole : public Console {
 public:
  // Touches nothing; Start takes the terminal over.
  explicit TerminalConsole(int inFd = 0, int outFd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes the terminal over: raw keyboard, alternate screen, auto-wrap off.
  // Refuses, leaving the terminal as it was and `error` set to the message
  // to print ("Not a supported video mode." and a line that says why), when
  // input or output is not a terminal or the terminal is smaller than
  // 80 x 25. From here on every way out of the program (exit, Fatal,
  // termination and crash signals) puts the terminal back. A job-control
  // stop (SIGTSTP from outside) gives the terminal back before the program
  // stops; SIGCONT takes it over again and draws the whole screen anew.
  // Only one console holds the terminal at a time.
  bool Start(std::string* error);
  // Puts the terminal back as Start found it. Does nothing when not started.
  void Restore();
  bool Started() const { return started_; }

  // Before Start (and after Restore) these draw nothing; the key reads give
  // no key ("" without waiting, Esc when asked to wait).
  //
  // A terminal made smaller than 80 x 25 shows a notice to enlarge it
  // instead of the screen, and the screen again once it is large enough.
  // Meanwhile the line is still served, what is presented is kept for then,
  // and the keys typed are held, in order, Esc included: none acts on a
  // screen the user cannot see, and none is lost.
  void Present(const ScreenImage& image, int bells) override;
  void PresentWithScrolls(const ScreenImage& image, int bells,
                          const ScrollRecord& scrolls) override;
  //
  // A key read without waiting right after a wait that looked at the
  // keyboard and found nothing (within kKeyboardFreshMs, no repaint asked
  // for, no Esc still to be decided) does not ask the system again: a key
  // typed since is seen by the next wait, which returns at once for it.
  PcKey PollKey() override;
  PcKey WaitKey() override;
  void WaitForActivity(int timeoutMs) override;
  void AnimationPause() override;
  // Reads everything the keyboard holds now into the keys not taken yet
  // (held in the PC's own form, a byte or two for each, so a long paste
  // costs little) and tells whether an Esc is among them.
  bool EscTyped() override;
  int DropTypedAhead() override;

  // How long the line is left out of the wait after its OnReady has run
  // (kLineRestMs unless set; 0 watches it all the time).
  void SetLineRest(int ms) { lineRest_.SetRestMs(ms); }
  // The bells presented are rung at most once in this many milliseconds,
  // those between counted with the ring before them (BellPace::kGapMs
  // unless set; 0 rings once for every frame that brings bells).
  void SetBellGap(int ms) { bellPace_.SetGapMs(ms); }

 private:
  // One poll over the keyboard, the resize wake-up and (when watchLine and
  // the line wants something) the line. Reads and decodes what the keyboard
  // has, repaints after a resize, runs the line's OnReady. Returns whether
  // the line had activity; a line that reports a hang-up or an error is
  // not watched again within the same wait (watchLine is cleared). While
  // the line rests the poll leaves it out and ends, at the latest, when the
  // rest does; a rest that ends with nothing else come serves the line at
  // once, without a poll of its own (a trickle costs one poll and one read).
  bool WaitOnce(int timeoutMs, bool& watchLine);
  // Reads what the keyboard has now (after poll() said it is readable).
  void ReadKeyboard();
  // Reads the keyboard for as long as it has something, without waiting.
  void ReadWaitingKeys();
  void TakeKeys();
  bool KeyboardJustPolled() const;
  PcKey TakeKey();
  int Timeout(int64_t deadline) const;
  void Show(const ScreenImage& image, int bells, std::span<const ScrollStep> scrolls);
  void Repaint();
  // Reads the terminal's size after a resize or a continue: every cell is
  // drawn again at the next frame, or the notice shown when it is too small.
  void CheckSize();
  bool KeyReady() const { return !keys_.empty() && !tooSmall_; }
  // How many bytes the first key not taken yet has.
  size_t FirstKeyLength() const { return keys_.front() == '\0' ? 2 : 1; }
  void WriteAll(const std::string& bytes);

  int inFd_;
  int outFd_;
  bool started_ = false;
  bool utf8_ = true;
  TerminalShows shows_;
  int bells_ = 0;
  int cols_ = kScreenCols;  // the terminal's width
  bool tooSmall_ = false;   // smaller than 80 x 25: the notice is shown
  bool pending_ = false;    // pendingImage_ waits to be shown
  ScreenImage pendingImage_{};
  uint64_t scrollsShown_ = 0;  // how many of the screen's scrolls were shown
  std::vector<ScrollStep> scrolls_;
  std::string frame_;
  KeyDecoder decoder_;
  std::vector<PcKey> decoded_;
  // The keys not taken yet, as the PC gives them: one byte, or 0 and the
  // scan code; the decoder never gives a lone 0.
  std::deque<char> keys_;
  int escapes_ = 0;             // how many of them are Esc
  bool keyboardQuiet_ = false;  // the last poll of the keyboard found nothing
  int64_t keyboardQuietAt_ = 0;
  LineRest lineRest_{kLineRestMs};
  BellPace bellPace_;
};

}  // namespace kestravo
