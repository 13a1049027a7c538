// The real terminal as the PC's screen and keyboard: raw keyboard, the
// alternate screen drawn by the ANSI renderer, keys through the key decoder,
// and the one wait over the keyboard and the serial line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal/ansi_renderer.h"
#include "terminal/bell_pace.h"
#include "terminal/console.h"
#include "terminal/one_wait.h"

namespace kestravo {

// Whether the locale named by the environment (LC_ALL, else LC_CTYPE, else
// LANG; null or empty counts as unset) uses UTF-8.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The console's waits are the one wait (terminal/one_wait.h) over the real
// clock, poll() and keyboard.
class TerminalConsole : public Console, private WaitWorld {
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
  // costs little, and at most kMostKeysHeld of them) and tells whether an
  // Esc is among them.
  bool EscTyped() override;
  int DropTypedAhead() override;
  // A line's own wait in the one wait: the keyboard is read meanwhile, and
  // an Esc ends it. Before Start (and after Restore), a plain poll.
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice = nullptr) override;

  // How long the line is left out of the wait after it has been served
  // (kLineRestMs unless set; 0 watches it all the time).
  void SetLineRest(int ms) { wait_.SetLineRest(ms); }
  // The bells presented are rung at most once in this many milliseconds,
  // those between counted with the ring before them (BellPace::kGapMs
  // unless set; 0 rings once for every frame that brings bells).
  void SetBellGap(int ms) { bellPace_.SetGapMs(ms); }

 private:
  // WaitWorld: the real clock, poll() and keyboard.
  int64_t NowMs() override;
  int Poll(WaitWatch* watches, size_t count, int timeoutMs) override;
  int KeyboardFd() const override { return inFd_; }
  int WakeFd() const override;
  // A keyboard that has gone (end of file, an error) ends the program.
  size_t ReadKeyboard(char* buffer, size_t capacity) override;
  // Repaints after a resize or a continue.
  void Woken() override;
  void KeyTyped(const PcKey& key) override;

  // A key read without waiting may take the last pass's look at the
  // keyboard for an answer (OneWait::KeyboardFresh) while no repaint is
  // asked for.
  bool KeyboardJustPolled();
  void Show(const ScreenImage& image, int bells, std::span<const ScrollStep> scrolls);
  void Repaint();
  // Reads the terminal's size after a resize or a continue: every cell is
  // drawn again at the next frame, or the notice shown when it is too small.
  void CheckSize();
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
  OneWait wait_{*this};
  BellPace bellPace_;
};

}  // namespace kestravo
