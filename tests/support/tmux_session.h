// Runs a program in a private tmux server, 80 x 25 (or wider) in a UTF-8
// locale, so a test can type into it and read its screen as a person would;
// TmuxReplay plays bytes into such a terminal one frame at a time.
//
// Every wait of a session shares one budget, counted from the session's
// start: a test that goes wrong fails within it instead of adding up the
// time-outs of all its waits.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kestravo::test {

bool TmuxAvailable();

// One cell of a screen captured with its colours, in the PC's colour numbers
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 to 15 their bright forms); -1 is the terminal's default colour.
struct CapturedCell {
  std::string text;  // the character as UTF-8, a blank for an empty cell
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

class TmuxSession {
 public:
  // Generous, so that a loaded machine (the whole suite at once) does not
  // fail a test that is only slow; a test that goes wrong still ends.
  static constexpr int kDefaultBudgetMs = 30000;

  // Starts `command` (run by /bin/sh) in `directory`, in a pane 25 rows high
  // and `columns` wide; `environment` holds extra NAME=value settings for it.
  TmuxSession(const std::string& directory, const std::string& command,
              const std::vector<std::string>& environment = {}, int budgetMs = kDefaultBudgetMs,
              int columns = 80);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when tmux could not start the session.
  bool Started() const { return started_; }
  int Columns() const { return columns_; }

  // Keys in tmux's send-keys names ("Enter", "Escape", "F1", "Down") or, with
  // literal, text typed as it stands.
  void Send(const std::string& keys, bool literal = false);
  void Type(const std::string& text) { Send(text, true); }

  // The screen's 25 lines as tmux shows them (UTF-8), lines joined by "\n".
  std::string Capture() const;
  // The screen's cells with their colours: [row - 1][column - 1], every row
  // as wide as the pane.
  std::vector<std::vector<CapturedCell>> CaptureCells() const;

  // A tmux format about the pane, e.g. "#{alternate_on}" or "#{cursor_flag}".
  std::string PaneFormat(const std::string& format) const;
  // From now on every byte the pane's program writes to the terminal is
  // appended to the file at `path` as it stands (tmux's pipe-pane); false
  // when tmux refuses.
  bool RecordOutput(const std::string& path);

  // Waits until the screen holds `text` (or no longer holds it), within the
  // budget or `timeoutMs`, whichever ends first.
  bool WaitFor(const std::string& text, int timeoutMs = kDefaultBudgetMs) const;
  bool WaitForGone(const std::string& text, int timeoutMs = kDefaultBudgetMs) const;
  // Waits until `condition` holds, asking it again every few tens of milliseconds.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kDefaultBudgetMs) const;
  // Waits until the command has ended. Its exit status, or 128 + the
  // signal's number when a signal ended it; false when it is still running
  // at the deadline. The pane stays, with what the command left on it.
  bool WaitForExit(int* status, int timeoutMs = kDefaultBudgetMs) const;

 private:
  // Runs tmux on this session's server; its output, and its exit status in
  // `exitStatus` when given.
  std::string Tmux(const std::vector<std::string>& args, int* exitStatus = nullptr) const;
  std::chrono::steady_clock::time_point DeadlineFor(int timeoutMs) const;

  std::string socket_;
  std::string socketPath_;
  std::string name_;
  int columns_;
  TempDir statusDir_{"tmux"};
  std::string statusPath_;
  bool started_ = false;
  std::chrono::steady_clock::time_point budgetEnd_;
};

// Plays bytes into a terminal of its own, one frame after another, so that a
// test can check what each frame leaves on the screen before the next one
// comes. The frames are written by `cat` in the pane, exactly as they are.
class TmuxReplay {
 public:
  explicit TmuxReplay(const std::vector<std::string>& frames, int columns = 80);
  bool Started() const { return session_ != nullptr && session_->Started(); }
  // Lets the next frame through and waits until all of it has been written
  // to the terminal; false when none is left or it was not written within
  // the session's budget.
  bool PlayNext();
  const TmuxSession& Session() const { return *session_; }

 private:
  TempDir dir_{"replay"};
  size_t frames_ = 0;
  size_t played_ = 0;
  std::unique_ptr<TmuxSession> session_;
};

}  // namespace kestravo::test
