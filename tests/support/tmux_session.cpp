#include "support/tmux_session.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kestravo::test {
namespace {

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

int counter = 0;

}  // namespace

bool TmuxAvailable() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& directory, const std::string& command) {
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(++counter);
  socket_ = "kestravo-test-" + id;
  name_ = "kestravo-" + id;
  Tmux("-f /dev/null new-session -d -s " + name_ + " -x 80 -y 25 -c " + Quote(directory) +
       " -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e TERM=xterm-256color " + Quote(command));
  Tmux("set-option -t " + name_ + " remain-on-exit on");
}

TmuxSession::~TmuxSession() {
  Tmux("kill-session -t " + name_);
  Tmux("kill-server");
}

std::string TmuxSession::Tmux(const std::string& args) const {
  return Run("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::Send(const std::string& keys, bool literal) {
  Tmux("send-keys -t " + name_ + (literal ? " -l " : " ") + (literal ? Quote(keys) : keys));
}

std::string TmuxSession::Capture() const {
  return Tmux("capture-pane -p -t " + name_);
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::WaitForExit(int* status, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out =
        Tmux("display-message -p -t " + name_ + " '#{pane_dead} #{pane_dead_status}'");
    if (out.rfind("1 ", 0) == 0) {
      if (status != nullptr) *status = std::atoi(out.c_str() + 2);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace kestravo::test
