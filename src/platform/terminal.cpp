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
#include "platform/exit_guard.h"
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

// The least the signal handlers need to give the terminal back and take it
// over again: everything is worked out by Start, so the handlers only call
// write, tcsetattr and sigaction.
struct RestoreState {
  volatile sig_atomic_t active = 0;     // in raw mode on the alternate screen
  volatile sig_atomic_t suspended = 0;  // given back for a job-control stop
  volatile sig_atomic_t repaint = 0;    // resized or continued: draw everything again
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  termios raw{};
  char restoreBytes[64] = {};
  size_t restoreLength = 0;
  char enterBytes[32] = {};
  size_t enterLength = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction previousWinch = {};
  struct sigaction previousStop = {};
  struct sigaction previousContinue = {};
  bool stopHandled = false;
};
RestoreState restoreState;
static_assert(kTerminalRestore.size() <= sizeof(RestoreState::restoreBytes));
static_assert(kTerminalEnter.size() <= sizeof(RestoreState::enterBytes));

// Async-signal-safe.
void WriteBytes(const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(restoreState.outFd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal is gone; nothing more can be done for it
    }
  }
}

// Async-signal-safe.
void Wake() {
  if (restoreState.wakeWrite < 0) return;
  const ssize_t ignored = write(restoreState.wakeWrite, "w", 1);
  (void)ignored;  // a full pipe already holds a wake-up
}

// Async-signal-safe; registered with the exit guard.
void RestoreTerminalNow() {
  if (restoreState.active == 0) return;
  restoreState.active = 0;
  WriteBytes(restoreState.restoreBytes, restoreState.restoreLength);
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.saved);
}

// Async-signal-safe: raw keyboard and the alternate screen again, and the
// whole screen drawn anew at the next chance, since the shell has written
// over it meanwhile.
void TakeOverNow() {
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.raw);
  WriteBytes(restoreState.enterBytes, restoreState.enterLength);
  restoreState.active = 1;
  restoreState.suspended = 0;
  restoreState.repaint = 1;
  Wake();
}

void OnStop(int);

void CatchStop() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
}

// A job-control stop from outside (in raw mode Ctrl-Z is a key): the shell
// gets its terminal back before the program stops.
void OnStop(int) {
  const int savedErrno = errno;
  if (restoreState.active != 0) {
    RestoreTerminalNow();
    restoreState.suspended = 1;
  }
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
  raise(SIGTSTP);
  // Continued: OnContinue has taken the terminal over again. Where the stop
  // was not allowed (a process group the shell no longer watches) no
  // SIGCONT came, and the program goes on at once.
  if (restoreState.suspended != 0) TakeOverNow();
  CatchStop();
  errno = savedErrno;
}

// Also after a stop that could not be caught (SIGSTOP): whatever the shell
// wrote meanwhile is painted over.
void OnContinue(int) {
  const int savedErrno = errno;
  if (restoreState.active != 0 || restoreState.suspended != 0) TakeOverNow();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  restoreState.repaint = 1;
  Wake();
  errno = savedErrno;
}

void InstallHandlers() {
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &restoreState.previousWinch);

  struct sigaction resume {};
  sigemptyset(&resume.sa_mask);
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, &restoreState.previousContinue);

  sigaction(SIGTSTP, nullptr, &restoreState.previousStop);
  // A program started with stops ignored is not to be stopped.
  restoreState.stopHandled = restoreState.previousStop.sa_handler != SIG_IGN;
  if (restoreState.stopHandled) CatchStop();
}

void RemoveHandlers() {
  sigaction(SIGWINCH, &restoreState.previousWinch, nullptr);
  sigaction(SIGCONT, &restoreState.previousContinue, nullptr);
  if (restoreState.stopHandled) sigaction(SIGTSTP, &restoreState.previousStop, nullptr);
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

std::string TooSmallMessage(int cols, int rows) {
  return std::string(kUnsupported) + "\nKestravo needs a terminal of at least " +
         std::to_string(kScreenCols) + " x " + std::to_string(kScreenRows) + "; this one is " +
         std::to_string(cols) + " x " + std::to_string(rows) +
         ". Make the window larger (most terminals open at 80 x 24) and start again.";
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
  const std::string notTerminal = std::string(kUnsupported) +
                                  "\nKestravo needs a terminal: run it in a terminal window, "
                                  "with neither its input nor its output redirected.";
  if (restoreState.active != 0) return refuse(kUnsupported);
  if (isatty(inFd_) != 1 || isatty(outFd_) != 1) return refuse(notTerminal);
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) != 0) return refuse(notTerminal);
  if (size.ws_row < kScreenRows || size.ws_col < kScreenCols)
    return refuse(TooSmallMessage(size.ws_col, size.ws_row));
  termios cooked{};
  if (tcgetattr(inFd_, &cooked) != 0) return refuse(notTerminal);

  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    return refuse(std::string("The terminal cannot be set up: ") + std::strerror(errno));

  restoreState.inFd = inFd_;
  restoreState.outFd = outFd_;
  restoreState.saved = cooked;
  restoreState.raw = RawMode(cooked);
  restoreState.restoreLength = kTerminalRestore.size();
  std::memcpy(restoreState.restoreBytes, kTerminalRestore.data(), kTerminalRestore.size());
  restoreState.enterLength = kTerminalEnter.size();
  std::memcpy(restoreState.enterBytes, kTerminalEnter.data(), kTerminalEnter.size());
  restoreState.wakeRead = wake[0];
  restoreState.wakeWrite = wake[1];
  restoreState.repaint = 0;
  restoreState.suspended = 0;
  // From here on every way out of the program puts the terminal back, and a
  // fatal message is printed after the terminal is back on its main screen.
  AddExitRestore(RestoreTerminalNow);
  InstallHandlers();

  if (tcsetattr(inFd_, TCSANOW, &restoreState.raw) != 0) {
    const int err = errno;
    RemoveHandlers();
    RemoveExitRestore(RestoreTerminalNow);
    CloseWakePipe();
    return refuse(std::string("The terminal cannot be set up: ") + std::strerror(err));
  }
  restoreState.active = 1;
  started_ = true;

  utf8_ = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  shows_ = TerminalShows{};
  cols_ = size.ws_col;
  tooSmall_ = false;
  pending_ = false;
  WriteAll(std::string(kTerminalEnter));
  return true;
}

void TerminalConsole::Restore() {
  if (!started_) return;
  started_ = false;
  RestoreTerminalNow();
  RemoveHandlers();
  RemoveExitRestore(RestoreTerminalNow);
  CloseWakePipe();
}

void TerminalConsole::WriteAll(const std::string& bytes) {
  if (!kestravo::WriteAll(outFd_, bytes)) Fatal(kGone);
}

void TerminalConsole::CheckSize() {
  restoreState.repaint = 0;
  winsize size{};
  const bool known = ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  const int cols = known ? size.ws_col : kScreenCols;
  const int rows = known ? size.ws_row : kScreenRows;
  cols_ = cols;
  // Whatever the terminal shows now, the next frame draws every cell.
  shows_ = TerminalShows{};
  tooSmall_ = cols < kScreenCols || rows < kScreenRows;
  if (!tooSmall_) return;
  // Short lines, so that they fit most of what a terminal can shrink to
  // (auto-wrap is off: a longer line would be cut, not wrapped).
  std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  notice += "Kestravo needs a terminal\r\nof " + std::to_string(kScreenCols) + " x " +
            std::to_string(kScreenRows) + " or larger;\r\nthis one is " + std::to_string(cols) +
            " x " + std::to_string(rows) + ".\r\nEnlarge it to go on.";
  WriteAll(notice);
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
  if (restoreState.repaint != 0) CheckSize();
  frame_.clear();
  if (tooSmall_) {
    // Kept until the terminal is large enough again to show it.
    pendingImage_ = image;
    pending_ = true;
  } else {
    pending_ = false;
    RenderOptions options;
    options.utf8 = utf8_;
    options.terminalCols = cols_;
    RenderFrame(shows_, image, options, scrolls, frame_);
  }
  if (bells > bells_) frame_.append(static_cast<size_t>(bells - bells_), '\a');
  bells_ = bells;
  if (!frame_.empty()) WriteAll(frame_);
}

void TerminalConsole::Repaint() {
  if (pending_) {
    const ScreenImage image = pendingImage_;
    Show(image, bells_, {});
  } else if (shows_.known) {
    const ScreenImage image = shows_.image;
    Show(image, bells_, {});
  } else {
    CheckSize();  // nothing drawn yet; the first frame draws all
  }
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
    if (restoreState.repaint != 0) Repaint();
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
  if (!KeyReady()) {
    bool watchLine = false;
    WaitOnce(0, watchLine);
  }
  if (!KeyReady()) return "";
  PcKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

PcKey TerminalConsole::WaitKey() {
  if (!started_) return kEscKey;
  bool watchLine = true;
  while (!KeyReady()) WaitOnce(Timeout(-1), watchLine);
  PcKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void TerminalConsole::WaitForActivity(int timeoutMs) {
  if (!started_) return;
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  bool watchLine = true;
  while (!KeyReady()) {
    if (WaitOnce(Timeout(deadline), watchLine)) return;
    if (deadline >= 0 && MonotonicMs() >= deadline) return;
  }
}

void TerminalConsole::AnimationPause() {
  if (started_) PauseMs(5);
}

}  // namespace kestravo
