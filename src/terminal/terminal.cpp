/*
 * Puts a Unix terminal into raw mode, draws screen images on it, and supplies the clock, poll and
 * keyboard read that the wait runs on. Start has to succeed first; before it, and after Restore,
 * nothing is drawn, PollKey gives no key and WaitKey gives Esc. Drawing goes through Show, which
 * renders against what shows_ says the terminal holds, or sets the image aside while the window is
 * too small. A wake-up seen during any wait comes back through Woken and may repaint. A failed
 * write or a lost keyboard ends in Fatal, not in an error return.
 */
#include "terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/waiter.h"
#include "terminal/terminal_signals.h"

namespace kestravo {
namespace {

static_assert(kLineReadable == POLLIN && kLineWritable == POLLOUT && kLineError == POLLERR &&
                  kLineHungUp == POLLHUP && kLineInvalid == POLLNVAL,
              "the line's events are handed to poll() as they are");

constexpr const char* kUnsupported = "Not a supported video mode.";
constexpr const char* kGone = "The terminal has gone away.";

termios RawMode(const termios& cooked) {
  termios raw = cooked;
  // With ICRNL off Enter arrives as 13, which is kEnterCode, and with IXON off Ctrl-S and Ctrl-Q
  // arrive as keys. With OPOST off a newline no longer returns the carriage, hence the "\r\n" in
  // CheckSize's notice.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  // Without ISIG, Ctrl-C, Ctrl-Z and Ctrl-\ are keys like the others.
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read waits for at least one byte. With VMIN at 0 it could return 0 merely because nothing
  // was typed, and ReadKeyboard would take that for a terminal that has gone.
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

// The first name that is set and not empty decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives
// false.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang})
    if (name != nullptr && *name != '\0') return ContainsUtf8(name);
  return false;
}

TerminalConsole::TerminalConsole(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

TerminalConsole::~TerminalConsole() {
  Restore();
}

// Every check comes before HoldTerminal, so a refusal for a redirected or too small terminal
// leaves its mode as it was.
bool TerminalConsole::Start(std::string* error) {
  if (started_) return true;
  const auto refuse = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
  };
  const std::string notTerminal = std::string(kUnsupported) +
                                  "\nKestravo needs a terminal: run it in a terminal window, "
                                  "with neither its input nor its output redirected.";
  if (TerminalHeld()) return refuse(kUnsupported);
  if (isatty(inFd_) != 1 || isatty(outFd_) != 1) return refuse(notTerminal);
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) != 0) return refuse(notTerminal);
  if (size.ws_row < kScreenRows || size.ws_col < kScreenCols)
    return refuse(TooSmallMessage(size.ws_col, size.ws_row));
  termios cooked{};
  if (tcgetattr(inFd_, &cooked) != 0) return refuse(notTerminal);
  const int err = HoldTerminal(inFd_, outFd_, cooked, RawMode(cooked));
  if (err != 0) return refuse(std::string("The terminal cannot be set up: ") + std::strerror(err));
  started_ = true;

  utf8_ = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  shows_ = TerminalShows{};
  cols_ = size.ws_col;
  tooSmall_ = false;
  wait_.HoldKeys(false);
  pending_ = false;
  // Without this, a quiet keyboard seen before the start could pass for an answer and let PollKey
  // skip its look.
  wait_.Reset();
  WriteAll(std::string(kTerminalEnter));
  return true;
}

void TerminalConsole::Restore() {
  if (!started_) return;
  started_ = false;
  ReleaseTerminal();
}

void TerminalConsole::WriteAll(const std::string& bytes) {
  // The qualifier is needed: inside the class the plain name finds this member, not the
  // namespace's function.
  if (!kestravo::WriteAll(outFd_, bytes)) Fatal(kGone);
}

void TerminalConsole::CheckSize() {
  RepaintTaken();
  winsize size{};
  // A size that cannot be read, or is given as 0, counts as 80 x 25, so drawing goes on instead of
  // the notice appearing.
  const bool known = ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  const int cols = known ? size.ws_col : kScreenCols;
  const int rows = known ? size.ws_row : kScreenRows;
  cols_ = cols;
  // Whatever the terminal shows now, the next frame draws every cell.
  shows_ = TerminalShows{};
  tooSmall_ = cols < kScreenCols || rows < kScreenRows;
  wait_.HoldKeys(tooSmall_);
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
  // The count moves on even when Since fails. With 5 shown and 14 made, nine steps are more than
  // the eight kept, so scrolls_ is empty and the next call starts from 14.
  scrollsShown_ = scrolls.Count();
  Show(image, bells, scrolls_);
}

void TerminalConsole::Show(const ScreenImage& image, int bells,
                           std::span<const ScrollStep> scrolls) {
  if (!started_) return;
  if (RepaintWanted()) CheckSize();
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
  // A flood of bells from the line rings a few times a second, not once
  // for each.
  if (bells > bells_ && bellPace_.Ring(MonotonicMs(), bells - bells_) > 0) frame_ += '\a';
  // Taken over even when the pace let no bell through, so silenced bells do not ring later. Going
  // from 3 to 7 hands Ring 4 and adds one '\a' at most.
  bells_ = bells;
  if (!frame_.empty()) WriteAll(frame_);
}

void TerminalConsole::Repaint() {
  if (pending_) {
    const ScreenImage image = pendingImage_;
    Show(image, bells_, {});
  } else if (shows_.known) {
    // A copy is needed: Show may call CheckSize, which resets shows_ and would blank the image
    // being drawn. Passing bells_ itself keeps a repaint silent.
    const ScreenImage image = shows_.image;
    Show(image, bells_, {});
  } else {
    CheckSize();  // nothing drawn yet; the first frame draws all
  }
}

int64_t TerminalConsole::NowMs() {
  return MonotonicMs();
}

int TerminalConsole::Poll(WaitWatch* watches, size_t count, int timeoutMs) {
  pollfd fds[3];
  // OneWait::Pass watches three descriptors at most: keyboard, wake-up and line.
  count = std::min<size_t>(count, 3);
  for (size_t i = 0; i < count; ++i) fds[i] = pollfd{watches[i].fd, watches[i].events, 0};
  const int ready = WaitForDescriptors(fds, count, timeoutMs);
  for (size_t i = 0; i < count; ++i) watches[i].revents = fds[i].revents;
  return ready;
}

int TerminalConsole::WakeFd() const {
  return TerminalWakeFd();
}

void TerminalConsole::Woken() {
  // Emptied before the request is looked at, so a wake-up that comes later ends the next poll
  // rather than being lost.
  DrainTerminalWake();
  if (RepaintWanted()) Repaint();
}

void TerminalConsole::KeyTyped(const PcKey& key) {
  if (key == kInsKey) FlipInsert();
}

size_t TerminalConsole::ReadKeyboard(char* buffer, size_t capacity) {
  const ssize_t n = read(inFd_, buffer, capacity);
  if (n > 0) return static_cast<size_t>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  // End of file or an error: nobody is at the keyboard any more.
  Fatal(kGone);
}

bool TerminalConsole::KeyboardJustPolled() {
  // A wanted repaint rules out the shortcut, so that PollKey makes a pass, in which Woken can
  // answer it.
  return !RepaintWanted() && wait_.KeyboardFresh();
}

PcKey TerminalConsole::PollKey() {
  if (!started_) return "";
  if (!wait_.KeyReady() && !KeyboardJustPolled()) wait_.LookAtKeyboard();
  if (!wait_.KeyReady()) return "";
  return wait_.TakeKey();
}

PcKey TerminalConsole::WaitKey() {
  if (!started_) return kEscKey;
  wait_.ForKey(Line());
  // TakeKey needs a key in the queue; ForKey returns only once there is one.
  return wait_.TakeKey();
}

void TerminalConsole::WaitForActivity(int timeoutMs) {
  if (!started_) return;
  wait_.ForActivity(Line(), timeoutMs);
}

LineWait::Result TerminalConsole::WaitFor(int fd, short events, int64_t deadlineMs,
                                          WaitNotice* notice) {
  if (!started_) return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
  const std::function<void(std::string_view)>& teller = WaitTeller();
  // The lambda below is never an empty function, so ForDescriptor could not tell that no teller is
  // set and would mark the notice told.
  if (!teller) notice = nullptr;
  return wait_.ForDescriptor(fd, events, deadlineMs, notice,
                             [&](std::string_view text) { teller(text); });
}

bool TerminalConsole::EscTyped() {
  if (!started_) return false;
  // Reads what is typed but not yet read, so an Esc behind other keys counts too. Nothing is
  // taken: after "N", Esc both stay queued.
  wait_.ReadWaitingKeys();
  return wait_.EscWaiting();
}

int TerminalConsole::DropTypedAhead() {
  if (!started_) return 0;
  wait_.ReadWaitingKeys();
  // With A, B and Esc queued and 5 more dropped by the cap, this returns 7 and the Esc stays.
  return wait_.DropKeys();
}

void TerminalConsole::AnimationPause() {
  if (started_) PauseMs(5);
}

}  // namespace kestravo
