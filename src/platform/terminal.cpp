#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/file_io.h"
#include "platform/waiter.h"

namespace kestravo {
namespace {

static_assert(kLineReadable == POLLIN && kLineWritable == POLLOUT && kLineError == POLLERR &&
                  kLineHungUp == POLLHUP && kLineInvalid == POLLNVAL,
              "the line's events are handed to poll() as they are");

constexpr const char* kUnsupported = "Not a supported video mode.";
constexpr const char* kGone = "The terminal has gone away.";

// Signals that end the program: the terminal is put back, then the signal
// takes its previous course (for most, ending the program).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr size_t kEndingCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// The least a signal handler needs to put the terminal back: everything is
// worked out by Start, so the handler only calls write and tcsetattr.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  char bytes[64] = {};
  size_t length = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction previous[kEndingCount] = {};
  struct sigaction previousWinch = {};
  bool atExitRegistered = false;
};
RestoreState restoreState;
static_assert(kTerminalRestore.size() <= sizeof(RestoreState::bytes));

// Async-signal-safe.
void RestoreTerminalNow() {
  if (restoreState.active == 0) return;
  restoreState.active = 0;
  size_t done = 0;
  while (done < restoreState.length) {
    const ssize_t n =
        write(restoreState.outFd, restoreState.bytes + done, restoreState.length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal is gone; nothing more can be done for it
    }
  }
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.saved);
}

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminalNow();
  for (size_t i = 0; i < kEndingCount; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &restoreState.previous[i], nullptr);
  // Blocked until this handler returns; then the previous action runs.
  raise(sig);
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  restoreState.resized = 1;
  if (restoreState.wakeWrite >= 0) {
    const ssize_t ignored = write(restoreState.wakeWrite, "w", 1);
    (void)ignored;  // a full pipe already holds a wake-up
  }
  errno = savedErrno;
}

void RestoreAtExit() {
  RestoreTerminalNow();
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (size_t i = 0; i < kEndingCount; ++i) {
    const int sig = kEndingSignals[i];
    sigaction(sig, nullptr, &restoreState.previous[i]);
    // A signal the program was started to ignore (nohup) stays ignored.
    if (restoreState.previous[i].sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &restoreState.previousWinch);
}

void RemoveHandlers() {
  for (size_t i = 0; i < kEndingCount; ++i)
    sigaction(kEndingSignals[i], &restoreState.previous[i], nullptr);
  sigaction(SIGWINCH, &restoreState.previousWinch, nullptr);
}

void CloseWakePipe() {
  if (restoreState.wakeRead >= 0) close(restoreState.wakeRead);
  if (restoreState.wakeWrite >= 0) close(restoreState.wakeWrite);
  restoreState.wakeRead = restoreState.wakeWrite = -1;
}

termios RawMode(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  // Without ISIG, Ctrl-C, Ctrl-Z and Ctrl-\ are keys like the others.
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool ContainsUtf8(const char* name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang})
    if (name != nullptr && *name != '\0') return ContainsUtf8(name);
  return false;
}

TerminalConsole::TerminalConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

TerminalConsole::~TerminalConsole() {
  Restore();
}

bool TerminalConsole::Start(std::string* error) {
  if (started_) return true;
  const auto refuse = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  if (restoreState.active != 0) return refuse(kUnsupported);
  if (isatty(inFd_) != 1 || isatty(outFd_) != 1) return refuse(kUnsupported);
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) != 0 || size.ws_row < kScreenRows ||
      size.ws_col < kScreenCols)
    return refuse(kUnsupported);
  termios cooked{};
  if (tcgetattr(inFd_, &cooked) != 0) return refuse(kUnsupported);

  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    return refuse(std::string("The terminal cannot be set up: ") + std::strerror(errno));

  restoreState.inFd = inFd_;
  restoreState.outFd = outFd_;
  restoreState.saved = cooked;
  restoreState.length = kTerminalRestore.size();
  std::memcpy(restoreState.bytes, kTerminalRestore.data(), kTerminalRestore.size());
  restoreState.wakeRead = wake[0];
  restoreState.wakeWrite = wake[1];
  restoreState.resized = 0;
  InstallHandlers();

  const termios raw = RawMode(cooked);
  if (tcsetattr(inFd_, TCSANOW, &raw) != 0) {
    const int err = errno;
    RemoveHandlers();
    CloseWakePipe();
    return refuse(std::string("The terminal cannot be set up: ") + std::strerror(err));
  }
  restoreState.active = 1;
  if (!restoreState.atExitRegistered) {
    std::atexit(RestoreAtExit);
    restoreState.atExitRegistered = true;
  }
  // A fatal message is printed after the terminal is back on its main screen.
  SetFatalHook(RestoreTerminalNow);
  started_ = true;

  utf8_ = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  shows_ = TerminalShows{};
  cols_ = size.ws_col;
  WriteAll(std::string(kTerminalEnter));
  return true;
}

void TerminalConsole::Restore() {
  if (!started_) return;
  started_ = false;
  RestoreTerminalNow();
  SetFatalHook(nullptr);
  RemoveHandlers();
  CloseWakePipe();
}

void TerminalConsole::WriteAll(const std::string& bytes) {
  if (!kestravo::WriteAll(outFd_, bytes)) Fatal(kGone);
}

void TerminalConsole::ReadWidth() {
  winsize size{};
  cols_ = ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kScreenCols;
}

void TerminalConsole::Present(const ScreenImage& image, int bells) {
  Show(image, bells, {});
}

void TerminalConsole::PresentWithScrolls(const ScreenImage& image, int bells,
                                         const ScrollRecord& scrolls) {
  // When more scrolls came than the record keeps, the cells alone are drawn.
  scrolls.Since(scrollsShown_, scrolls_);
  scrollsShown_ = scrolls.Count();
  Show(image, bells, scrolls_);
}

void TerminalConsole::Show(const ScreenImage& image, int bells,
                           std::span<const ScrollStep> scrolls) {
  if (!started_) return;
  RenderOptions options;
  options.utf8 = utf8_;
  if (restoreState.resized != 0) {
    restoreState.resized = 0;
    options.fullRepaint = true;
    ReadWidth();
  }
  options.terminalCols = cols_;
  frame_.clear();
  RenderFrame(shows_, image, options, scrolls, frame_);
  if (bells > bells_) frame_.append(static_cast<size_t>(bells - bells_), '\a');
  bells_ = bells;
  if (!frame_.empty()) WriteAll(frame_);
}

void TerminalConsole::Repaint() {
  if (!shows_.known) return;  // nothing drawn yet; the first frame draws all
  const ScreenImage image = shows_.image;
  Present(image, bells_);
}

void TerminalConsole::TakeKeys() {
  decoder_.Decide(MonotonicMs(), decoded_);
  for (PcKey& key : decoded_) {
    if (key == kInsKey) FlipInsert();
    keys_.push_back(std::move(key));
  }
  decoded_.clear();
}

void TerminalConsole::ReadKeyboard() {
  char buffer[4096];
  const ssize_t n = read(inFd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), MonotonicMs(), decoded_);
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // End of file or an error: nobody is at the keyboard any more.
  Fatal(kGone);
}

bool TerminalConsole::WaitOnce(int timeoutMs, bool& watchLine) {
  pollfd fds[3];
  size_t count = 0;
  fds[count++] = pollfd{inFd_, POLLIN, 0};
  fds[count++] = pollfd{restoreState.wakeRead, POLLIN, 0};
  LineSource* line = Line();
  const bool lineWanted = watchLine && line != nullptr && line->Fd() >= 0 && line->Events() != 0;
  const int64_t now = MonotonicMs();
  const bool lineWatched = lineWanted && !lineRest_.Resting(now, line->BytesRead());
  if (lineWatched) {
    fds[count++] = pollfd{line->Fd(), line->Events(), 0};
  } else if (lineWanted) {
    const int rest = lineRest_.MsLeft(now);
    if (timeoutMs < 0 || rest < timeoutMs) timeoutMs = rest;
  }

  WaitForDescriptors(fds, count, timeoutMs);

  if (fds[1].revents != 0) {
    char drain[64];
    while (read(restoreState.wakeRead, drain, sizeof drain) > 0) {
    }
    if (restoreState.resized != 0) Repaint();
  }
  const short keyboard = fds[0].revents;
  if ((keyboard & POLLIN) != 0) {
    ReadKeyboard();
  } else if ((keyboard & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    Fatal(kGone);
  }
  bool lineActive = false;
  if (lineWatched && fds[2].revents != 0) {
    const short revents = fds[2].revents;
    line->OnReady(revents);
    lineActive = true;
    lineRest_.Served(MonotonicMs());
    // A line that has hung up stays ready on every poll; the source stops
    // asking, and this wait does not ask again either.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) watchLine = false;
  }
  TakeKeys();
  return lineActive;
}

int TerminalConsole::Timeout(int64_t deadline) const {
  const int64_t now = MonotonicMs();
  int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
  const int esc = decoder_.MsUntilDecided(now);
  if (esc >= 0 && (wait < 0 || esc < wait)) wait = esc;
  return static_cast<int>(wait);
}

PcKey TerminalConsole::PollKey() {
  if (!started_) return "";
  if (keys_.empty()) {
    bool watchLine = false;
    WaitOnce(0, watchLine);
  }
  if (keys_.empty()) return "";
  PcKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

PcKey TerminalConsole::WaitKey() {
  if (!started_) return kEscKey;
  bool watchLine = true;
  while (keys_.empty()) WaitOnce(Timeout(-1), watchLine);
  PcKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void TerminalConsole::WaitForActivity(int timeoutMs) {
  if (!started_) return;
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  bool watchLine = true;
  while (keys_.empty()) {
    if (WaitOnce(Timeout(deadline), watchLine)) return;
    if (deadline >= 0 && MonotonicMs() >= deadline) return;
  }
}

void TerminalConsole::AnimationPause() {
  if (started_) PauseMs(5);
}

}  // namespace kestravo
