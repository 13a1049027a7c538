// Runs a program in a private tmux server, 80 x 25 in a UTF-8 locale, so a
// test can type into it and read its screen as a person would.
#pragma once

#include <string>
#include <vector>

namespace kestravo::test {

bool TmuxAvailable();

class TmuxSession {
 public:
  // Starts `command` (run by /bin/sh) in `directory`.
  TmuxSession(const std::string& directory, const std::string& command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux's send-keys names ("Enter", "Escape", "F1", "Down") or, with
  // literal, text typed as it stands.
  void Send(const std::string& keys, bool literal = false);
  // The screen's 25 lines as tmux shows them (UTF-8), lines joined by "\n".
  std::string Capture() const;
  // Waits until the screen holds `text`, up to about five seconds.
  bool WaitFor(const std::string& text, int timeoutMs = 5000) const;
  // Waits until the program has ended (the pane is dead); its exit status.
  bool WaitForExit(int* status, int timeoutMs = 5000) const;

 private:
  std::string Tmux(const std::string& args) const;

  std::string socket_;
  std::string name_;
};

}  // namespace kestravo::test
