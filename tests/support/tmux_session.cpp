/*
 * Drives a terminal program by running the tmux command line once per action and reading back what
 * it prints. Each session has its own server socket, so nothing here touches a tmux the user is
 * running. Start-up wraps the command so that its exit status lands in a file. After that, keys go
 * in through send-keys and the screen comes out as plain text or as coloured cells parsed from SGR
 * sequences. Every wait polls through WaitUntil under the session's shared deadline. TmuxReplay
 * builds on a session, with a shell script in the pane that is stepped by marker files.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace kestravo::test {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(40);

// Runs a program found on PATH with `args` (no shell, so nothing needs
// quoting), its standard error thrown away; returns what it wrote.
std::string Run(const std::vector<std::string>& args, int* exitStatus) {
  // Stays -1 unless the program was spawned and exited by itself, so callers can test for 0 alone.
  if (exitStatus != nullptr) *exitStatus = -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 loses the close-on-exec flag; both original pipe ends keep it and
  // vanish in the child.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end before reading, or read() would never report end of
  // file.
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    std::array<char, 4096> buffer{};
    for (;;) {
      // The output is drained before waitpid: a child with more to write than the pipe holds would
      // otherwise block while the parent waited for its end.
      const ssize_t n = read(out[0], buffer.data(), buffer.size());
      if (n > 0) {
        text.append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitStatus != nullptr && WIFEXITED(status)) *exitStatus = WEXITSTATUS(status);
  }
  close(out[0]);
  return text;
}

// Within single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// ANSI colour numbers have red in bit 0 and blue in bit 2; the PC's the other
// way round.
int PcColour(int ansi) {
  if (ansi < 0 || ansi > 15) return -1;
  // Bits 1 and 3 (green and bright) stay, bits 0 and 2 change places. ANSI 3 (0b0011) becomes 6,
  // brown; ANSI 12 (0b1100) becomes 9, bright blue.
  return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

struct Style {
  int foreground = -1;  // ANSI numbers
  int background = -1;
  bool bold = false;
  bool blink = false;
};

// Applies the parameters from left to right onto the style already in force, so attributes not
// named keep their value. Numbers without a branch here are ignored.
void ApplySgr(const std::vector<int>& params, Style& style) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      style = Style{};
    } else if (p == 1) {
      style.bold = true;
    } else if (p == 22) {
      style.bold = false;
    } else if (p == 5 || p == 6) {
      style.blink = true;
    } else if (p == 25) {
      style.blink = false;
    } else if (p >= 30 && p <= 37) {
      style.foreground = p - 30;
    } else if (p == 39) {
      style.foreground = -1;
    } else if (p >= 40 && p <= 47) {
      style.background = p - 40;
    } else if (p == 49) {
      style.background = -1;
    } else if (p >= 90 && p <= 97) {
      style.foreground = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      style.background = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      // 38 and 48 take their colour from the parameters after them, which must be skipped or they
      // would be read as attributes of their own. In 38;5;12 the foreground becomes 12 and i stops
      // on the 12, which the loop then steps past. Palette numbers above 15 are stored here but
      // turn into -1 in PcColour.
      int colour = -1;
      if (params[i + 1] == 5 && i + 2 < params.size()) {
        colour = params[i + 2];
        i += 2;
      } else if (params[i + 1] == 2) {
        i += 4;  // a direct colour has no PC number
      }
      (p == 38 ? style.foreground : style.background) = colour;
    }
  }
}

}  // namespace

bool TmuxAvailable() {
  int status = -1;
  Run({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& directory, const std::string& command,
                         const std::vector<std::string>& environment, int budgetMs, int columns)
    : columns_(columns) {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one of them.
  static int counter = 0;
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(++counter);
  socket_ = "kestravo-test-" + id;
  name_ = "kestravo-" + id;
  budgetEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);

  // The shell writes the command's status once it has ended (128 + the
  // signal's number when a signal ended it), and renames it into place so
  // that it is never read half written. tmux's own record of a pane's status
  // is not used: now and then its server leaves the ended program unreaped.
  if (statusDir_.Path().empty()) return;
  statusPath_ = statusDir_.Path() + "/status";
  const std::string written = ShellQuote(statusPath_ + ".new");
  // The subshell confines an exit in the command, so the status is still written. The newline
  // before the closing parenthesis keeps a shell comment at the command's end from swallowing it.
  const std::string wrapped = "(" + command + "\n); echo $? > " + written + " && mv " + written +
                              " " + ShellQuote(statusPath_);

  // The options are set before the pane exists: a command that ends at once
  // must still leave its screen to be read, and the command is shell syntax
  // whatever the user's own shell is.
  std::vector<std::string> args = {"-f",
                                   "/dev/null",
                                   "start-server",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "remain-on-exit",
                                   "on",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "default-shell",
                                   "/bin/sh",
                                   ";",
                                   "new-session",
                                   "-d",
                                   "-s",
                                   name_,
                                   "-x",
                                   std::to_string(columns),
                                   "-y",
                                   "25",
                                   "-c",
                                   directory};
  for (const char* setting : {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"}) {
    args.push_back("-e");
    args.push_back(setting);
  }
  for (const std::string& setting : environment) {
    args.push_back("-e");
    args.push_back(setting);
  }
  args.push_back(wrapped);
  int status = -1;
  Tmux(args, &status);
  started_ = status == 0;

  // Asked while the server is up, since the destructor needs the path after the server has gone.
  // Without an answer the path is put together by tmux's usual rule, such as /tmp/tmux-1000/ and
  // the socket's name for user 1000.
  socketPath_ = WithoutLineEnd(Tmux({"display-message", "-p", "#{socket_path}"}));
  if (socketPath_.empty()) {
    const char* tmpdir = std::getenv("TMUX_TMPDIR");
    socketPath_ = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/tmux-" +
                  std::to_string(getuid()) + "/" + socket_;
  }
}

// Runs before the members are destroyed, so the server is told to end before the status directory
// is removed.
TmuxSession::~TmuxSession() {
  Tmux({"kill-session", "-t", name_});
  Tmux({"kill-server"});
  // The server does not remove its socket when it is killed.
  const std::string tail = "/" + socket_;
  // Only a path that ends in this session's own socket name is unlinked; an empty one, or some
  // other text tmux printed, is left alone.
  if (socketPath_.size() > tail.size() &&
      socketPath_.compare(socketPath_.size() - tail.size(), tail.size(), tail) == 0)
    unlink(socketPath_.c_str());
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* exitStatus) const {
  std::vector<std::string> all = {"tmux", "-L", socket_};
  all.insert(all.end(), args.begin(), args.end());
  return Run(all, exitStatus);
}

std::chrono::steady_clock::time_point TmuxSession::DeadlineFor(int timeoutMs) const {
  const auto own = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // With a budget of 30 s, a wait of 5 s begun 28 s after the start gets only the remaining 2 s.
  return own < budgetEnd_ ? own : budgetEnd_;
}

void TmuxSession::Send(const std::string& keys, bool literal) {
  if (literal)
    Tmux({"send-keys", "-t", name_, "-l", keys});
  else
    Tmux({"send-keys", "-t", name_, keys});
}

std::string TmuxSession::Capture() const {
  return Tmux({"capture-pane", "-p", "-t", name_});
}

// Walks the capture once, keeping one running style: a newline opens a row, an SGR sequence
// changes the style, and any other character becomes a cell in the style of that moment.
std::vector<std::vector<CapturedCell>> TmuxSession::CaptureCells() const {
  const std::string text = Tmux({"capture-pane", "-p", "-e", "-t", name_});
  std::vector<std::vector<CapturedCell>> rows(1);
  // Kept in step with rows, one entry for each, because the fill at the end looks both up by the
  // same index.
  std::vector<Style> lineEnds;  // the colours in force where each line ends
  Style style;                  // tmux carries the colours on from one line to the next
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      lineEnds.push_back(style);
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      // A control sequence runs up to its first byte from 0x40 to 0x7e. Those ending in anything
      // but m are skipped whole; one cut off by the end of the text ends the loop.
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') {
        std::vector<int> params;
        const std::string body = text.substr(i + 2, end - i - 2);
        size_t start = 0;
        for (;;) {
          const size_t semi = body.find(';', start);
          // An empty parameter gives 0, so a bare ESC [ m resets the style as it should.
          params.push_back(std::atoi(body.substr(start, semi - start).c_str()));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
        ApplySgr(params, style);
      }
      i = end + 1;
    } else {
      // The lead byte tells the length of the UTF-8 character, and each character counts as one
      // column.
      size_t length = 1;
      if (c >= 0xf0)
        length = 4;
      else if (c >= 0xe0)
        length = 3;
      else if (c >= 0xc0)
        length = 2;
      CapturedCell cell;
      cell.text = text.substr(i, length);
      int foreground = style.foreground;
      // Bold stands for the bright half of the palette: bold ANSI 1 becomes 9, which is PC colour
      // 12, bright red. The default colour, -1, stays as it is.
      if (style.bold && foreground >= 0 && foreground < 8) foreground += 8;
      cell.foreground = PcColour(foreground);
      cell.background = PcColour(style.background);
      cell.blink = style.blink;
      rows.back().push_back(cell);
      i += length;
    }
  }
  lineEnds.push_back(style);
  // A newline at the end of the capture has opened a row that does not exist; it goes from both
  // lists.
  if (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
    lineEnds.pop_back();
  }
  // tmux leaves out the blanks at the end of a line but still switches to
  // their colours before the line ends, so they are filled in with those.
  for (size_t r = 0; r < rows.size(); ++r) {
    CapturedCell blank;
    blank.text = " ";
    blank.foreground = PcColour(lineEnds[r].foreground);
    blank.background = PcColour(lineEnds[r].background);
    blank.blink = lineEnds[r].blink;
    rows[r].resize(static_cast<size_t>(columns_), blank);
  }
  return rows;
}

std::string TmuxSession::PaneFormat(const std::string& format) const {
  return WithoutLineEnd(Tmux({"display-message", "-p", "-t", name_, format}));
}

bool TmuxSession::RecordOutput(const std::string& path) {
  int status = -1;
  // tmux hands this string to a shell, hence the quoting; >> keeps what the file already holds.
  Tmux({"pipe-pane", "-O", "-t", name_, "cat >> " + ShellQuote(path)}, &status);
  return status == 0;
}

bool TmuxSession::WaitUntil(const std::function<bool()>& condition, int timeoutMs) const {
  const auto deadline = DeadlineFor(timeoutMs);
  for (;;) {
    // Asked before the clock is looked at, so the condition is tried at least once even when the
    // budget is spent.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
  return WaitUntil([&] { return Capture().find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxSession::WaitForGone(const std::string& text, int timeoutMs) const {
  return WaitUntil([&] { return Capture().find(text) == std::string::npos; }, timeoutMs);
}

// The status file appears only by the rename, so its mere existence means the command has ended.
// At a time-out *status is left untouched.
bool TmuxSession::WaitForExit(int* status, int timeoutMs) const {
  std::string text;
  const bool ended = WaitUntil(
      [&] {
        std::ifstream in(statusPath_);
        if (!in) return false;
        text.assign(std::istreambuf_iterator<char>(in), {});
        return true;
      },
      timeoutMs);
  if (ended && status != nullptr) *status = std::atoi(text.c_str());
  return ended;
}

}  // namespace kestravo::test

namespace kestravo::test {

TmuxReplay::TmuxReplay(const std::vector<std::string>& frames, int columns)
    : frames_(frames.size()) {
  const std::string& dir = dir_.Path();
  if (dir.empty()) return;
  // Each stream is a temporary that closes at the end of its statement, so all the frames are
  // complete on disk before the script can run.
  for (size_t i = 0; i < frames.size(); ++i)
    std::ofstream(dir + "/frame" + std::to_string(i), std::ios::binary) << frames[i];
  // Frame i is written once the file go<i> exists; done<i> says it was. The
  // pane then stays as the frames left it, its program still running.
  std::ofstream(dir + "/play") << "i=0\n"
                               << "while [ $i -lt " << frames.size() << " ]; do\n"
                               << "  while [ ! -e go$i ]; do sleep 0.01; done\n"
                               << "  cat frame$i\n"
                               << "  touch done$i\n"
                               << "  i=$((i + 1))\n"
                               << "done\n"
                               << "sleep 60\n";
  // The session runs in the directory of the frames, which lets the script use bare file names. It
  // is destroyed before that directory, being declared after it.
  session_ = std::make_unique<TmuxSession>(dir, "sh play", std::vector<std::string>{},
                                           TmuxSession::kDefaultBudgetMs, columns);
}

bool TmuxReplay::PlayNext() {
  if (!Started() || played_ >= frames_) return false;
  // Counted before the wait, so a frame that times out is not offered again.
  const std::string frame = std::to_string(played_++);
  std::ofstream(dir_.Path() + "/go" + frame).flush();
  const std::string done = dir_.Path() + "/done" + frame;
  // The marker says that cat has finished, not that tmux has drawn the bytes; a caller that checks
  // the screen still has to poll it.
  return session_->WaitUntil([&] { return access(done.c_str(), F_OK) == 0; });
}

}  // namespace kestravo::test
