#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/file_io.h"
#include "platform/terminal_signals.h"
#include "platform/waiter.h"

namespace kestravo {
namespace {

static_assert(kLineReadable == POLLIN && kLineWritable == POLLOUT && kLineError == POLLERR &&
                  kLineHungUp == POLLHUP && kLineInvalid == POLLNVAL,
              "the line's events are handed to poll() as they are");

constexpr const char* kUnsupported = "Not a supported video mode.";
constexpr const char* kGone = "The terminal has gone away.";

// A keyboard read reads at most this many pieces at once, so that a paste
// still arriving cannot keep it from returning.
constexpr int kMostReadsAtOnce = 64;

termios RawMode(const termios& cooked) {
  termios raw = cooked;
  // With ICRNL off Enter arrives as CR and not as LF, and with IXON off Ctrl-S and Ctrl-Q arrive
  // as keys instead of halting the output.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Without OPOST a line feed no longer returns the cursor to the first column, so text written in
  // this mode needs "\r\n", as the notice in CheckSize has.
  raw.c_oflag &= ~OPOST;
  // Without ISIG, Ctrl-C, Ctrl-Z and Ctrl-\ are keys like the others.
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // A read blocks until one byte is there and then returns what has come. ReadKeyboard is
  // therefore called only after a poll reported input.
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
  // The first name that is set decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives false, although
  // LANG names UTF-8.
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
  // All checks come before HoldTerminal, the first call that changes anything, so a refusal has
  // nothing to undo. The hold is shared by the whole process, so a second console is refused here.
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
  // What an earlier Start drew is forgotten, so the first frame draws every cell.
  shows_ = TerminalShows{};
  cols_ = size.ws_col;
  tooSmall_ = false;
  pending_ = false;
  keyboardQuiet_ = false;
  // Written after HoldTerminal has registered the exit restore: if this write fails, Fatal still
  // finds the terminal's old settings to put back.
  WriteAll(std::string(kTerminalEnter));
  return true;
}

void TerminalConsole::Restore() {
  if (!started_) return;
  started_ = false;
  ReleaseTerminal();
}

void TerminalConsole::WriteAll(const std::string& bytes) {
  // The namespace must be named: inside the class a bare WriteAll finds this method.
  if (!kestravo::WriteAll(outFd_, bytes)) Fatal(kGone);
}

void TerminalConsole::CheckSize() {
  // The flag is cleared before the size is read. A resize that comes after the read sets it again
  // and is handled next time; cleared afterwards, that resize would be lost.
  RepaintTaken();
  winsize size{};
  // A size of zero counts as unknown, and the full screen size is then assumed, so that it does
  // not bring up the notice.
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
  // Scrolls count as shown even while the notice hides the screen. They are not replayed later,
  // because the screen is drawn whole once there is room.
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
  bells_ = bells;
  if (!frame_.empty()) WriteAll(frame_);
}

void TerminalConsole::Repaint() {
  if (pending_) {
    const ScreenImage image = pendingImage_;
    Show(image, bells_, {});
  } else if (shows_.known) {
    // A copy is needed, since Show may call CheckSize, which resets shows_ and with it the image
    // being drawn. Passing bells_ as the total keeps a repaint from ringing.
    const ScreenImage image = shows_.image;
    Show(image, bells_, {});
  } else {
    CheckSize();  // nothing drawn yet; the first frame draws all
  }
}

void TerminalConsole::TakeKeys() {
  // Runs even when no bytes came, because an Esc still pending is decided by the passing of time.
  decoder_.Decide(MonotonicMs(), decoded_);
  for (const PcKey& key : decoded_) {
    if (key == kInsKey) FlipInsert();
    // escapes_ must match the Esc keys in keys_ at all times, so TakeKey and DropTypedAhead adjust
    // it together with the queue.
    if (key == kEscKey) ++escapes_;
    keys_.insert(keys_.end(), key.begin(), key.end());
  }
  decoded_.clear();
}

// keys_ must not be empty, as FirstKeyLength looks at its front; the callers check KeyReady first.
// A key that starts with 0 takes two bytes, any other takes one.
PcKey TerminalConsole::TakeKey() {
  const size_t length = FirstKeyLength();
  PcKey key(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(length));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(length));
  if (key == kEscKey) --escapes_;
  return key;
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

void TerminalConsole::ReadWaitingKeys() {
  // At 4096 bytes a read, 64 rounds take at most 262144 bytes; the rest waits for a later call.
  for (int i = 0; i < kMostReadsAtOnce; ++i) {
    pollfd keyboard{inFd_, POLLIN, 0};
    if (WaitForDescriptors(&keyboard, 1, 0) == 0) break;
    if ((keyboard.revents & POLLIN) == 0) Fatal(kGone);
    ReadKeyboard();
  }
  TakeKeys();
}

bool TerminalConsole::KeyboardJustPolled() const {
  // In whole milliseconds, a quiet poll stamped 100 still answers at 101 but not at 102.
  return keyboardQuiet_ && !RepaintWanted() && !decoder_.Pending() &&
         MonotonicMs() - keyboardQuietAt_ < kKeyboardFreshMs;
}

bool TerminalConsole::WaitOnce(int timeoutMs, bool& watchLine) {
  pollfd fds[3];
  size_t count = 0;
  fds[count++] = pollfd{inFd_, POLLIN, 0};
  fds[count++] = pollfd{TerminalWakeFd(), POLLIN, 0};
  LineSource* line = Line();
  const bool lineWanted = watchLine && line != nullptr && line->Fd() >= 0 && line->Events() != 0;
  const int64_t now = MonotonicMs();
  const bool lineWatched = lineWanted && !lineRest_.Resting(now, line->BytesRead());
  bool restEnds = false;  // the poll ends when the line's rest does
  if (lineWatched) {
    fds[count++] = pollfd{line->Fd(), line->Events(), 0};
  } else if (lineWanted) {
    const int rest = lineRest_.MsLeft(now);
    restEnds = timeoutMs < 0 || rest <= timeoutMs;
    if (restEnds) timeoutMs = rest;
  }

  const int ready = WaitForDescriptors(fds, count, timeoutMs);

  if (fds[1].revents != 0) {
    DrainTerminalWake();
    if (RepaintWanted()) Repaint();
  }
  const short keyboard = fds[0].revents;
  keyboardQuiet_ = keyboard == 0;
  keyboardQuietAt_ = MonotonicMs();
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
  } else if (restEnds && ready == 0) {
    // The rest is over and nothing else came: the line is read at once, as
    // a poll of it would have found it ready had anything come. A line with
    // nothing for us is watched by the next wait.
    // A line that went away in that read is news as much as bytes are: it
    // is no longer watched, and nothing else would end this wait for it.
    const uint64_t before = line->BytesRead();
    line->OnReady(static_cast<short>(line->Events() & (kLineReadable | kLineWritable)));
    if (line->BytesRead() != before || line->Fd() < 0) {
      lineActive = true;
      lineRest_.Served(MonotonicMs());
    }
  }
  TakeKeys();
  return lineActive;
}

int TerminalConsole::Timeout(int64_t deadline) const {
  const int64_t now = MonotonicMs();
  // A negative wait means no limit, and a deadline already past gives 0. With 50 ms to the
  // deadline and an Esc to be decided in 20, the result is 20; with neither, it is -1.
  int64_t wait = deadline < 0 ? -1 : std::max<int64_t>(deadline - now, 0);
  const int esc = decoder_.MsUntilDecided(now);
  if (esc >= 0 && (wait < 0 || esc < wait)) wait = esc;
  return static_cast<int>(wait);
}

PcKey TerminalConsole::PollKey() {
  if (!started_) return "";
  if (!KeyReady() && !KeyboardJustPolled()) {
    // A key read without waiting leaves the line out, so OnReady does not run from here.
    bool watchLine = false;
    WaitOnce(0, watchLine);
  }
  if (!KeyReady()) return "";
  return TakeKey();
}

PcKey TerminalConsole::WaitKey() {
  if (!started_) return kEscKey;
  // Kept outside the loop, so that once WaitOnce clears it after a hang-up, the line stays
  // unwatched until this call returns.
  bool watchLine = true;
  while (!KeyReady()) WaitOnce(Timeout(-1), watchLine);
  return TakeKey();
}

void TerminalConsole::WaitForActivity(int timeoutMs) {
  if (!started_) return;
  // Fixed once at the start: rounds that end early for a resize, an Esc or the line's rest do not
  // lengthen the whole wait.
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMs() + timeoutMs;
  bool watchLine = true;
  // While the terminal is too small KeyReady is false, so keys that are held do not end the wait.
  while (!KeyReady()) {
    if (WaitOnce(Timeout(deadline), watchLine)) return;
    if (deadline >= 0 && MonotonicMs() >= deadline) return;
  }
}

bool TerminalConsole::EscTyped() {
  if (!started_) return false;
  ReadWaitingKeys();
  return escapes_ > 0;
}

int TerminalConsole::DropTypedAhead() {
  if (!started_) return 0;
  ReadWaitingKeys();
  int dropped = 0;
  // Counts keys, not bytes: 'a', 0, 72 and Esc are four bytes but three keys.
  for (size_t at = 0; at < keys_.size(); at += keys_[at] == '\0' ? 2 : 1) ++dropped;
  const bool esc = escapes_ > 0;
  keys_.clear();
  escapes_ = 0;
  // One Esc survives, so that a wish to leave is not thrown away with the rest. In the example
  // above 2 is returned; of two Esc keys one is kept and one counts as dropped.
  if (esc) {
    keys_.push_back(static_cast<char>(kEscCode));
    escapes_ = 1;
    --dropped;
  }
  return dropped;
}

void TerminalConsole::AnimationPause() {
  if (started_) PauseMs(5);
}

}  // namespace kestravo
