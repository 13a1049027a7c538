#include "terminal/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/fatal.h"
#include "support/pty_pair.h"
#include "support/scripted_console.h"
#include "ui/text_screen.h"

namespace kestravo {
namespace {

namespace k = test::keys;

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal: the program's side (slave) and the side a terminal
// emulator would hold (master).
class Pty {
 public:
  explicit Pty(unsigned short cols = 80, unsigned short rows = 25) : pair_(cols, rows) {
    if (!pair_.Ok()) return;
    fcntl(Master(), F_SETFL, fcntl(Master(), F_GETFL) | O_NONBLOCK);
    tcgetattr(Slave(), &original_);
  }
  bool Ok() const { return pair_.Ok(); }
  int Master() const { return pair_.Master(); }
  int Slave() const { return pair_.Slave(); }
  const termios& Original() const { return original_; }
  termios Now() const {
    termios now{};
    tcgetattr(Slave(), &now);
    return now;
  }
  void CloseMaster() { pair_.CloseMaster(); }
  // The terminal's size as a window manager sets it (no signal).
  void SetSize(unsigned short cols, unsigned short rows) const {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    ASSERT_EQ(ioctl(Master(), TIOCSWINSZ, &size), 0);
  }

  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Bytes typed that the program has not read yet.
  int Unread() const {
    int n = -1;
    ioctl(Slave(), FIONREAD, &n);
    return n;
  }
  // Waits until what was typed has reached the program's side.
  void AwaitTyped() const {
    pollfd p{Slave(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kHangGuardMs), 1);
  }
  // What the program has written so far; with a needle, waits until it has
  // come (the bound only keeps a broken program from hanging the tests).
  std::string Output(const std::string& needle = "") {
    for (;;) {
      char buffer[8192];
      ssize_t n;
      while ((n = read(Master(), buffer, sizeof buffer)) > 0) seen_.append(buffer, n);
      if (needle.empty() || seen_.find(needle) != std::string::npos) break;
      pollfd p{Master(), POLLIN, 0};
      if (poll(&p, 1, kHangGuardMs) != 1) break;
    }
    std::string out;
    out.swap(seen_);
    return out;
  }

  static constexpr int kHangGuardMs = 20000;

 private:
  test::PtyPair pair_;
  termios original_{};
  std::string seen_;
};

ScreenImage HelloImage() {
  ScreenImage image;
  const std::string text = "Hello";
  for (size_t i = 0; i < text.size(); ++i)
    image.At(2, 3 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), 0x1F};
  return image;
}

int Count(const std::string& text, char c) {
  int n = 0;
  for (char t : text) n += t == c;
  return n;
}

// The console on a pseudo-terminal of 80 x 25, built and not yet started.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()); }
  void TearDown() override {
    console.SetLineSource(nullptr);
    console.Restore();
  }
  void Start() {
    std::string error;
    ASSERT_TRUE(console.Start(&error)) << error;
  }
  // The terminal resized, as a window manager does it.
  void Resize(unsigned short cols, unsigned short rows) {
    pty.SetSize(cols, rows);
    kill(getpid(), SIGWINCH);
  }

  Pty pty;
  TerminalConsole console{pty.Slave(), pty.Slave()};
};

TEST_F(TerminalTest, StartTakesOverAndRestorePutsEverythingBack) {
  // Building the console touches nothing.
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
  EXPECT_EQ(pty.Output(), "");

  Start();
  const termios raw = pty.Now();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_NE(pty.Output(std::string(kTerminalEnter)).find(kTerminalEnter), std::string::npos);

  // Every frame that brings bells rings once, however many it brings.
  console.SetBellGap(0);
  console.Present(HelloImage(), 2);
  const std::string frame = pty.Output("Hello");
  EXPECT_NE(frame.find("Hello"), std::string::npos);
  EXPECT_EQ(Count(frame, '\a'), 1);
  // Nothing new to draw: only the new bell goes out.
  console.Present(HelloImage(), 3);
  EXPECT_EQ(pty.Output("\a"), "\a");

  console.Restore();
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
  EXPECT_EQ(pty.Output(std::string(kTerminalRestore)), kTerminalRestore);
  console.Restore();
  EXPECT_EQ(pty.Output(), "");
}

TEST_F(TerminalTest, RefusesSmallTerminalsAndNonTerminals) {
  struct Case {
    unsigned short cols, rows;
    bool starts;
  };
  const std::vector<Case> cases = {
      {80, 25, true}, {132, 50, true}, {60, 20, false}, {79, 25, false}, {80, 24, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    pty.SetSize(c.cols, c.rows);
    std::string error;
    EXPECT_EQ(console.Start(&error), c.starts);
    if (c.starts) {
      console.Restore();
      pty.Output(std::string(kTerminalRestore));
    } else {
      // The screen's message, then a line that names both sizes.
      EXPECT_EQ(error,
                "Not a supported video mode.\nKestravo needs a terminal of at least 80 x 25; "
                "this one is " +
                    std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                    ". Make the window larger (most terminals open at 80 x 24) and start "
                    "again.");
      EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
      EXPECT_EQ(pty.Output(), "");
    }
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pty.SetSize(80, 25);
  TerminalConsole piped(pipeFds[0], pty.Slave());
  std::string error;
  EXPECT_FALSE(piped.Start(&error));
  EXPECT_EQ(error.rfind("Not a supported video mode.\nKestravo needs a terminal: ", 0), 0u)
      << error;
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(TerminalTest, KeysTypedOnTheTerminalComeOutDecoded) {
  Start();
  EXPECT_EQ(console.PollKey(), "");

  pty.Type("\x1b[Ax\x1b[2~\r");
  EXPECT_EQ(console.WaitKey(), k::kUp);
  EXPECT_EQ(console.WaitKey(), "x");
  EXPECT_EQ(console.WaitKey(), k::kIns);
  EXPECT_TRUE(console.InsertToggle());
  EXPECT_EQ(console.WaitKey(), k::kEnter);
  pty.Type("\x1bOP\x1b[2~");
  EXPECT_EQ(console.WaitKey(), k::F(1));
  EXPECT_EQ(console.WaitKey(), k::kIns);
  EXPECT_FALSE(console.InsertToggle());

  // A lone Esc comes out once nothing follows it.
  pty.Type("\x1b");
  EXPECT_EQ(console.WaitKey(), k::kEsc);

  // Waiting for activity leaves the key for the next read.
  pty.Type("q");
  console.WaitForActivity(-1);
  EXPECT_EQ(console.PollKey(), "q");
  EXPECT_EQ(console.PollKey(), "");

  // A key typed right after a wait may be left to the next wait by a read
  // without waiting, which then ends at once for it: never lost.
  pty.Type("r");
  pty.AwaitTyped();
  PcKey key = console.PollKey();
  if (key.empty()) {
    console.WaitForActivity(-1);
    key = console.PollKey();
  }
  EXPECT_EQ(key, "r");
  console.Restore();
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
}

// A wait with a time-out and nothing come ends; a key typed after it is
// there for the next read.
TEST_F(TerminalTest, WaitForActivityEndsAfterItsTime) {
  Start();
  console.WaitForActivity(20);
  console.WaitForActivity(0);
  pty.Type("s");
  EXPECT_EQ(console.WaitKey(), "s");
}

// The keys typed and not read yet, as a send on a line that takes nothing
// sees them: all that was typed is read and kept in order for the key reads,
// and an Esc among them is told; dropping them keeps only that Esc.
TEST_F(TerminalTest, TypedAheadKeysAreSeenKeptAndDroppedAroundAnEsc) {
  Start();
  pty.Type("ab\x1bOP");
  pty.AwaitTyped();
  EXPECT_FALSE(console.EscTyped());
  EXPECT_EQ(pty.Unread(), 0);
  pty.Type(
      "c\x1b"
      "d");
  pty.AwaitTyped();
  EXPECT_TRUE(console.EscTyped());
  for (const PcKey& expected : {PcKey("a"), PcKey("b"), k::F(1), PcKey("c"), k::kEsc})
    EXPECT_EQ(console.WaitKey(), expected);
  EXPECT_FALSE(console.EscTyped());
  EXPECT_EQ(console.WaitKey(), "d");

  pty.Type("hello\x1b[A");
  pty.AwaitTyped();
  EXPECT_EQ(console.DropTypedAhead(), 6);
  EXPECT_EQ(console.PollKey(), "");
  pty.Type("x\x1by\x1b[B");
  pty.AwaitTyped();
  EXPECT_EQ(console.DropTypedAhead(), 3);
  EXPECT_EQ(console.PollKey(), k::kEsc);
  EXPECT_EQ(console.PollKey(), "");
}

// A paste of 40 KiB, then Esc: reading on while an Esc is looked for, the
// console holds the first kMostKeysHeld keys in order, drops the rest and
// counts them for the notice of keys dropped, and finds the Esc behind them.
TEST_F(TerminalTest, AnEscBehindALongPasteIsFound) {
  Start();
  std::string paste;
  while (paste.size() < 40 * 1024) paste += "echo pasted text that must not reach a shell\r";
  const pid_t typist = fork();
  ASSERT_GE(typist, 0);
  if (typist == 0) {
    // Blocking writes: the terminal takes the paste as fast as it is read.
    fcntl(pty.Master(), F_SETFL, fcntl(pty.Master(), F_GETFL) & ~O_NONBLOCK);
    const std::string all = paste + "\x1b" + "z";
    size_t done = 0;
    while (done < all.size()) {
      const ssize_t n = write(pty.Master(), all.data() + done, all.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  while (!console.EscTyped()) {
    pollfd typed{pty.Slave(), POLLIN, 0};
    ASSERT_EQ(poll(&typed, 1, Pty::kHangGuardMs), 1) << "the Esc never came";
  }
  std::string keys;
  for (PcKey key = console.PollKey(); key != k::kEsc; key = console.PollKey()) {
    ASSERT_FALSE(key.empty()) << "after " << keys.size() << " keys";
    keys += key;
  }
  EXPECT_EQ(keys, paste.substr(0, kMostKeysHeld));
  int status = 0;
  waitpid(typist, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The paste's keys beyond the cap, and the "z" after the Esc.
  EXPECT_EQ(console.DropTypedAhead(), static_cast<int>(paste.size() - kMostKeysHeld) + 1);
  EXPECT_EQ(console.PollKey(), "");
}

// What was typed and not read was typed for the program: giving the
// terminal back throws it away, so the shell does not run it.
TEST_F(TerminalTest, RestoreThrowsAwayWhatWasTypedAndNotRead) {
  Start();
  pty.Type("rm -rf typed-for-the-line\r");
  pty.AwaitTyped();
  ASSERT_GT(pty.Unread(), 0);
  console.Restore();
  EXPECT_EQ(pty.Unread(), 0);
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
}

// A serial line stand-in: a pipe whose reading end the console watches.
class PipeLine : public LineSource {
 public:
  explicit PipeLine(bool stopsOnHangUp = true) : stopsOnHangUp_(stopsOnHangUp) {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    if (fds_[0] >= 0) fcntl(fds_[0], F_SETFL, fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
  }
  ~PipeLine() override {
    if (fds_[0] >= 0) close(fds_[0]);
    CloseWriter();
  }
  int Fd() const override { return gone_ ? -1 : fds_[0]; }
  short Events() const override { return hungUp_ && stopsOnHangUp_ ? 0 : POLLIN; }
  // From now on a read that finds the end of the pipe takes the line away,
  // as a socket's does when its far end has closed: it is not watched again.
  void GoesAwayAtItsEnd() { goesAway_ = true; }
  LineNews OnReady(short revents) override {
    ++calls;
    events.push_back("line");
    LineNews news;
    if ((revents & POLLIN) != 0) {
      // A read that filled its buffer may have left more, as the driver's
      // read that fills the ring's room.
      const bool wasGone = gone_;
      news.taken = static_cast<uint32_t>(ReadOnce());
      news.more = news.taken == kPiece;
      news.changed = gone_ && !wasGone;
    }
    if ((revents & POLLHUP) != 0) {
      news.changed = !hungUp_;
      hungUp_ = true;
      ++hangUps;
    }
    if (typeFd_ >= 0) {
      const ssize_t ignored = write(typeFd_, typed_.data(), typed_.size());
      (void)ignored;
      typeFd_ = -1;
    }
    return news;
  }
  // The next time the line is served, `keys` are typed on the keyboard
  // (the master side `fd`): they cannot be there before it.
  void TypeWhenServed(int fd, const std::string& keys) {
    typeFd_ = fd;
    typed_ = keys;
  }
  // Reads what is waiting, as the program's own reads between two waits do.
  void TakeWaiting() {
    while (ReadOnce() > 0) {
    }
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

  int calls = 0;
  int hangUps = 0;  // servings that reported the hang-up
  std::string received;
  std::vector<std::string> events;  // "line" for every OnReady, in order

 private:
  // At most 256 bytes, so that more than that takes several servings: the
  // number read.
  size_t ReadOnce() {
    if (gone_) return 0;
    char buffer[kPiece];
    const ssize_t n = read(fds_[0], buffer, sizeof buffer);
    if (n == 0 && goesAway_) gone_ = true;
    if (n <= 0) return 0;
    received.append(buffer, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  }

  static constexpr size_t kPiece = 256;

  int fds_[2] = {-1, -1};
  int typeFd_ = -1;
  std::string typed_;
  bool stopsOnHangUp_;
  bool hungUp_ = false;
  bool goesAway_ = false;
  bool gone_ = false;
};

TEST_F(TerminalTest, TheOneWaitServesTheLineAndTheKeyboard) {
  Start();
  PipeLine line;
  console.SetLineSource(&line);

  line.Send("CONNECT");
  console.WaitForActivity(-1);
  EXPECT_EQ(line.calls, 1);
  EXPECT_EQ(line.received, "CONNECT");
  EXPECT_EQ(console.PollKey(), "");

  // Line data while waiting for a key is handled, and the wait goes on: the
  // key is typed only when the line has been served.
  line.TypeWhenServed(pty.Master(), "k");
  line.Send("more");
  EXPECT_EQ(console.WaitKey(), "k");
  EXPECT_EQ(line.received, "CONNECTmore");

  // A line that hangs up is told once and then no longer watched: a key
  // typed afterwards comes alone, where a poll that still watched the line
  // would have found it hung up again beside the key.
  line.CloseWriter();
  console.WaitForActivity(-1);
  EXPECT_EQ(line.hangUps, 1);
  const int calls = line.calls;
  pty.Type("h");
  EXPECT_EQ(console.WaitKey(), "h");
  EXPECT_EQ(line.calls, calls);
}

// A source that keeps asking after its hang-up is not watched again within
// the wait: served once, then the key typed in that serving ends the wait.
TEST_F(TerminalTest, AHungUpLineDoesNotMakeTheWaitSpin) {
  Start();
  PipeLine line(/*stopsOnHangUp=*/false);
  line.CloseWriter();
  console.SetLineSource(&line);
  line.TypeWhenServed(pty.Master(), "z");
  EXPECT_EQ(console.WaitKey(), "z");
  EXPECT_EQ(line.calls, 1);
}

// The bells a flood of them brings within the gap after a ring are counted
// with it: the terminal rings once, however many come, and draws what
// comes with them. The gap is far longer than the test takes.
TEST_F(TerminalTest, AFloodOfBellsRingsOnce) {
  Start();
  console.SetBellGap(600000);
  int bells = 0;
  std::string out;
  for (int i = 1; i <= 50; ++i) {
    ScreenImage image = HelloImage();
    // Every cell of the mark changes from frame to frame, so the frame draws
    // all of it.
    std::string mark;
    for (int c = 0; c < 8; ++c) mark += static_cast<char>('A' + (i + c) % 26);
    for (size_t c = 0; c < mark.size(); ++c)
      image.At(10, 1 + static_cast<int>(c)) = Cell{static_cast<uint8_t>(mark[c]), 0x07};
    bells += 2000;
    console.Present(image, bells);
    out += pty.Output(mark);
  }
  EXPECT_EQ(Count(out, '\a'), 1);
}

// A line that goes away in the read at the end of its rest (the far end's
// close arrived meanwhile, and nothing else did) ends the wait: it is no
// longer watched, so nothing else would. The close comes within the rest,
// long as it is here; the wait's own limit is far longer, and only a wait
// that missed the line's going runs into it.
TEST_F(TerminalTest, ALineThatGoesAwayAtTheEndOfItsRestEndsTheWait) {
  Start();
  console.SetLineRest(300);
  PipeLine line;
  line.GoesAwayAtItsEnd();
  console.SetLineSource(&line);
  line.Send("last words");
  console.WaitForActivity(-1);
  ASSERT_EQ(line.received, "last words");
  line.CloseWriter();
  const auto start = std::chrono::steady_clock::now();
  console.WaitForActivity(Pty::kHangGuardMs);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(line.Fd(), -1) << "the line's end was read";
  EXPECT_LT(waited, std::chrono::milliseconds(Pty::kHangGuardMs / 2));
}

// After the line has been served it rests, left out of the wait, while the
// keyboard is still watched: a key typed while the line is busy comes out
// before the line is served again. The rest is longer than any test runs
// and is ended by hand, so only a wait that stopped watching the keyboard
// (or that did not rest) can put the line first.
TEST_F(TerminalTest, AKeyComesAtOnceWhileTheBusyLineRests) {
  Start();
  console.SetLineRest(600000);
  PipeLine line;
  console.SetLineSource(&line);

  line.Send("RING");
  console.WaitForActivity(-1);
  ASSERT_EQ(line.calls, 1);
  const auto keyTaken = [&](const PcKey& key) { line.events.push_back("key " + key); };

  // More arrives at once; the line is resting.
  line.Send("RING");
  pty.Type("a");
  console.WaitForActivity(-1);  // ends for the key, the line untouched
  keyTaken(console.PollKey());
  pty.Type("b");
  keyTaken(console.WaitKey());
  // Then the rest ends and the waiting line data is served.
  console.SetLineRest(0);
  console.WaitForActivity(-1);
  EXPECT_EQ(line.events, (std::vector<std::string>{"line", "key a", "key b", "line"}));
  EXPECT_EQ(line.received, "RINGRING");
}

// With the default rest, a line that is busy all the time is still served
// over and over, and each WaitForActivity still ends after the line ran.
TEST_F(TerminalTest, ABusyLineIsServedAgainAfterEachRest) {
  Start();
  PipeLine line;
  console.SetLineSource(&line);
  for (int i = 1; i <= 5; ++i) {
    line.Send(std::to_string(i));
    console.WaitForActivity(-1);
    EXPECT_EQ(line.calls, i);
  }
  EXPECT_EQ(line.received, "12345");
  EXPECT_EQ(console.PollKey(), "");
}

// A line that brings a busy amount between two waits (a flood) is served
// again at once: the rest is for lines that trickle. The rest is made longer
// than the test may take, so only a wait that rested the busy line fails.
TEST_F(TerminalTest, ABusyLineIsNotRested) {
  Start();
  console.SetLineRest(600000);
  PipeLine line;
  console.SetLineSource(&line);

  const std::string flood(LineRest::kBusyBytes, 'x');
  line.Send(flood);
  console.WaitForActivity(-1);
  ASSERT_EQ(line.calls, 1);
  line.TakeWaiting();
  line.Send("more");
  // Bounded far below the rest: a wait that rested the busy line ends here
  // with the line unserved, instead of hanging for the rest.
  console.WaitForActivity(Pty::kHangGuardMs);
  EXPECT_EQ(line.calls, 2);
  EXPECT_EQ(line.received, flood + "more");
}

// While a busy line is served over and over, every byte it brings arrives
// in order and every key typed meanwhile comes out in order. The line brings
// a piece before every wait, far more than a trickle, and what the serving
// leaves is read between the waits, as the pump does; each serving has the
// next letter typed, so keys and line take turns in the one wait.
TEST_F(TerminalTest, ABusyLineKeepsEveryByteAndEveryKeyInOrder) {
  Start();
  PipeLine line;
  console.SetLineSource(&line);

  std::string sent;
  for (int i = 0; sent.size() < 32 * LineRest::kBusyBytes; ++i)
    sent += "line " + std::to_string(i) + " of the flood\r\n";
  const size_t piece = 2 * LineRest::kBusyBytes;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  size_t next = 0;
  std::string typed;
  std::string keys;
  int served = 0;
  for (int pass = 0; pass < 1000 && (line.received.size() < sent.size() || keys != typed); ++pass) {
    if (next < sent.size()) {
      line.Send(sent.substr(next, piece));
      next += piece;
    }
    // A letter waits for the line's next serving, so one is typed only
    // while more of the line is still to come.
    if (next < sent.size() && line.calls > served && typed.size() < letters.size()) {
      served = line.calls;
      typed += letters[typed.size()];
      line.TypeWhenServed(pty.Master(), typed.substr(typed.size() - 1));
    }
    // Bounded only so that a wait that never ends fails the test rather than
    // hanging it; every pass has a key or line data coming.
    console.WaitForActivity(Pty::kHangGuardMs);
    for (PcKey key = console.PollKey(); !key.empty(); key = console.PollKey()) keys += key;
    line.TakeWaiting();
  }
  EXPECT_EQ(line.received, sent);
  EXPECT_EQ(keys, typed);
  EXPECT_GE(typed.size(), 10u);
}

// A line's own wait (a connection, a server's answers) in the one wait: the
// keys typed meanwhile are kept, what it waits for is said once it has
// lasted a third of a second, and an Esc ends it; a descriptor that turns
// ready ends it too, and the deadline does.
TEST_F(TerminalTest, ALinesOwnWaitHearsEscAndSaysWhatItWaitsFor) {
  Start();
  int never[2];
  ASSERT_EQ(pipe(never), 0);
  std::vector<std::string> told;
  int64_t toldAfter = -1;
  const int64_t start = MonotonicMs();
  console.SetWaitTeller([&](std::string_view text) {
    told.emplace_back(text);
    toldAfter = MonotonicMs() - start;
    pty.Type("\x1b");  // the user, seeing it, leaves
  });
  pty.Type("a");
  WaitNotice notice{"Connecting to example:2000 ...", start, false};
  const LineWait::Result left = console.WaitFor(never[0], kLineReadable, start + 20000, &notice);
  EXPECT_EQ(left.end, LineWait::End::Esc);
  EXPECT_EQ(told, std::vector<std::string>{"Connecting to example:2000 ..."});
  EXPECT_GE(toldAfter, kWaitToldAfterMs);
  EXPECT_TRUE(notice.told);
  EXPECT_EQ(console.WaitKey(), "a");
  EXPECT_EQ(console.WaitKey(), k::kEsc);

  // Told once: a wait sharing the notice says nothing again.
  const LineWait::Result timeUp =
      console.WaitFor(never[0], kLineReadable, MonotonicMs() + 20, &notice);
  EXPECT_EQ(timeUp.end, LineWait::End::TimeUp);
  EXPECT_EQ(told.size(), 1u);
  ASSERT_EQ(write(never[1], "x", 1), 1);
  const LineWait::Result ready = console.WaitFor(never[0], kLineReadable, MonotonicMs() + 20000);
  EXPECT_EQ(ready.end, LineWait::End::Ready);
  EXPECT_NE(ready.revents & kLineReadable, 0);
  console.SetWaitTeller({});
  close(never[0]);
  close(never[1]);
}

// The screen's scrolls reach the terminal as its own scroll commands; on a
// terminal wider than the screen the uncovered row is cleared past column 80.
TEST_F(TerminalTest, PresentedScrollsBecomeTerminalScrolls) {
  pty.SetSize(100, 30);
  Start();
  TextScreen screen;
  for (int r = 1; r <= kScreenRows; ++r)
    screen.PutText(r, 1, "Line " + std::to_string(r * 7919) + " of text on the screen", 0x07);
  console.PresentWithScrolls(screen.Image(), 0, screen.Scrolls());
  pty.Output("screen");

  screen.ScrollUp(3, 1, 20, 80, 0x07);
  console.PresentWithScrolls(screen.Image(), 0, screen.Scrolls());
  const std::string scrolled = pty.Output("\x1b[20;81H\x1b[K");
  EXPECT_NE(scrolled.find("\x1b[3;20r\x1b[S\x1b[r"), std::string::npos);
  EXPECT_NE(scrolled.find("\x1b[20;81H\x1b[K"), std::string::npos);
  // Shown once, a scroll is not made again.
  console.PresentWithScrolls(screen.Image(), 0, screen.Scrolls());
  EXPECT_EQ(pty.Output(), "");
  // Present without the record draws the cells.
  screen.ScrollDown(3, 1, 20, 80, 0x07);
  console.Present(screen.Image(), 0);
  EXPECT_EQ(pty.Output("Line").find("\x1b[3;20r"), std::string::npos);
}

TEST_F(TerminalTest, ResizeRepaintsEverything) {
  Start();
  console.Present(HelloImage(), 0);
  pty.Output("Hello");
  console.Present(HelloImage(), 0);
  EXPECT_EQ(pty.Output(), "");

  kill(getpid(), SIGWINCH);
  EXPECT_EQ(console.PollKey(), "");
  const std::string repaint = pty.Output("Hello");
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("Hello"), std::string::npos);
}

// Shrunk below 80 x 25 the terminal shows a notice instead of a screen it
// cannot hold; what is presented meanwhile waits, and so do the keys typed,
// Esc among them, until it is large enough again and drawn anew.
TEST_F(TerminalTest, ATerminalShrunkTooSmallShowsANoticeAndHoldsTheKeys) {
  Start();
  console.Present(HelloImage(), 0);
  pty.Output("Hello");

  Resize(60, 20);
  EXPECT_EQ(console.PollKey(), "");
  const std::string notice = pty.Output("go on.");
  EXPECT_NE(notice.find("Kestravo needs a terminal\r\nof 80 x 25 or larger;\r\nthis one is 60 x "
                        "20.\r\nEnlarge it to go on."),
            std::string::npos)
      << notice;

  // Read in and held: none comes out.
  pty.Type("x\x1by");
  pty.AwaitTyped();
  while (pty.Unread() > 0) ASSERT_EQ(console.PollKey(), "");
  ScreenImage later = HelloImage();
  later.At(5, 1) = Cell{'W', 0x07};
  console.Present(later, 1);
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(pty.Output("\a"), "\a");  // the bell still sounds; nothing is drawn

  Resize(80, 25);
  EXPECT_EQ(console.WaitKey(), "x");
  EXPECT_EQ(console.WaitKey(), k::kEsc);
  EXPECT_EQ(console.WaitKey(), "y");
  const std::string repaint = pty.Output("W");
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("Hello"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("W"), std::string::npos) << repaint;
}

TEST(TerminalLocale, Utf8FollowsTheFirstLocaleVariableSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "C.UTF-8", true},           {nullptr, nullptr, "en_GB.utf8", true},
      {"C", nullptr, "en_GB.UTF-8", false},          {"", "de_DE.UTF-8", "C", true},
      {nullptr, "POSIX", "en_US.UTF-8", false},      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(LocaleIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8);
  }
}

// ---- Every way out puts the terminal back (each in a child process) ----

// Runs `body` in a child that has started a console on the pty; returns
// the child's wait status. The child's standard error is the pty as well.
template <typename Body>
int RunStartedChild(Pty& pty, Body body) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    alarm(10);  // a child that hangs or spins fails instead of stalling the tests
    close(ready[0]);
    close(pty.Master());
    dup2(pty.Slave(), STDERR_FILENO);
    TerminalConsole console(pty.Slave(), pty.Slave());
    if (!console.Start(nullptr)) _exit(90);
    console.Present(HelloImage(), 0);
    const ssize_t ignored = write(ready[1], "r", 1);
    (void)ignored;
    body(console);
    _exit(91);
  }
  close(ready[1]);
  char c;
  const ssize_t got = read(ready[0], &c, 1);
  close(ready[0]);
  (void)got;
  return child;
}

int Reap(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(TerminalConsoleExit, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGFPE}) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    const pid_t child = RunStartedChild(pty, [](TerminalConsole& console) { console.WaitKey(); });
    ASSERT_GT(child, 0);
    const std::string before = pty.Output("Hello");
    EXPECT_NE(before.find(kTerminalEnter), std::string::npos);
    kill(child, sig);
    const int status = Reap(child);
    // Ended by the signal (a sanitizer's own crash handler exits instead).
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_NE(WEXITSTATUS(status), 0);
      EXPECT_NE(WEXITSTATUS(status), 91);
    }
    EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
    EXPECT_NE(pty.Output(std::string(kTerminalRestore)).find(kTerminalRestore), std::string::npos);
  }
}

TEST(TerminalConsoleExit, FatalRestoresBeforeItsMessage) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t child = RunStartedChild(pty, [](TerminalConsole&) { Fatal("Something broke."); });
  ASSERT_GT(child, 0);
  const int status = Reap(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = pty.Output("Something broke.");
  const size_t restore = out.find(kTerminalRestore);
  ASSERT_NE(restore, std::string::npos);
  EXPECT_GT(out.find("Something broke."), restore);
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
}

TEST(TerminalConsoleExit, ExitWithoutRestoreStillRestores) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t child = RunStartedChild(pty, [](TerminalConsole&) { std::exit(0); });
  ASSERT_GT(child, 0);
  const int status = Reap(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(pty.Output(std::string(kTerminalRestore)).find(kTerminalRestore), std::string::npos);
  EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
}

TEST(TerminalConsoleExit, TerminalGoneEndsTheProgramInsteadOfSpinning) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  const pid_t child = RunStartedChild(pty, [](TerminalConsole& console) {
    for (;;) console.WaitKey();
  });
  ASSERT_GT(child, 0);
  pty.Output("Hello");
  pty.CloseMaster();
  const int status = Reap(child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// However the program ends, what was typed for it and not read is thrown
// away with the terminal's restore, so the shell never runs it.
TEST(TerminalConsoleExit, EveryWayOutThrowsAwayWhatWasTypedAndNotRead) {
  enum class Way { Exit, Fatal, Terminated, HungUp };
  const std::vector<std::pair<Way, const char*>> ways = {{Way::Exit, "exit"},
                                                         {Way::Fatal, "Fatal"},
                                                         {Way::Terminated, "SIGTERM"},
                                                         {Way::HungUp, "SIGHUP"}};
  for (const auto& [way, name] : ways) {
    SCOPED_TRACE(name);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = RunStartedChild(pty, [&, way = way](TerminalConsole&) {
      // Waits for the word to end, reading no key meanwhile.
      char c = 0;
      if (read(go[0], &c, 1) != 1) _exit(92);
      if (way == Way::Fatal) Fatal("Ended.");
      std::exit(0);
    });
    ASSERT_GT(child, 0);
    pty.Type("rm -rf typed-for-the-line\r");
    pty.AwaitTyped();
    ASSERT_GT(pty.Unread(), 0);
    if (way == Way::Terminated) {
      kill(child, SIGTERM);
    } else if (way == Way::HungUp) {
      kill(child, SIGHUP);
    } else {
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    Reap(child);
    close(go[0]);
    close(go[1]);
    EXPECT_EQ(pty.Unread(), 0);
    EXPECT_TRUE(SameTermios(pty.Now(), pty.Original()));
  }
}

}  // namespace
}  // namespace kestravo
