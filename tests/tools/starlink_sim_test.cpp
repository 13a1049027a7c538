// The network simulator run as the dialer will meet it: a child process on a
// pseudo-terminal that the test opens as the dialer would, driven with exact
// bytes; its answers and its log are checked byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialer/login_texts.h"
#include "starlink_sim/texts.h"
#include "support/pty_pair.h"
#include "support/sim_log.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace kestravo::test {
namespace {

using namespace std::string_literals;

// The test uses the same relative names that it passes to the simulator as arguments, so both must
// run in the same directory.
constexpr char kLink[] = "line";
constexpr char kLog[] = "sim.log";
constexpr char kScenario[] = "scenario.txt";
// How long a test waits for an answer before it calls the answer missing.
constexpr int kPatienceMs = 10000;

// The blank after the prompt belongs to the text. Answers are read by length, so a byte missing
// here would be left on the line and shift the next answer.
const std::string kBanner = "\r\nStarlink network\r\nlog in: ";
// A refusal brings the login prompt with it, so a test can send another login straight after
// reading this.
const std::string kRefused = "\r\nLogin refused: wrong user or password\r\nlog in: ";
const std::string kLoggedOut = "\r\nLogged out\r\n";
// The menu as it stands when the scenario names no services: GA can be called, XX cannot. It ends
// in two brackets with no blank after them.
const std::string kMenu = "\r\nStarlink services\r\n  GA  Galaxy\r\n  XX  Closed service\r\n\r\n>>";
const std::string kGalaxy = "\r\nGalaxy\r\nDo you want graphics (Y/N)? ";

// Makes bytes readable in failure messages and keeps them on one line: "\r\n>" comes out as \r\n>
// spelled with backslashes, and the single byte 0x18 as \x18.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xC5 would be negative, and its shifted value would
    // index kHex before its start.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte > 0x7e) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first: for 0x8D the shift gives 8 and the mask gives 13, which is written as 8d.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The dialer's end of the line: the slave opened raw, as a serial device.
class FarEnd {
 public:
  // The object owns its descriptor, so a test that ends early still closes the line.
  ~FarEnd() { Close(); }

  // Lets go of a line held before, so a test can start the simulator again with the same object.
  // On failure errno is that of the failing call, which Start prints.
  bool Open(const std::string& path) {
    Close();
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_CLOEXEC
    // keeps the descriptor out of programs executed later; a copy held there would keep the line
    // open after Close, and no closing would be seen.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    // Raw mode turns off echo, line editing and the translation of carriage returns, each of which
    // would change the exact bytes compared here. It leaves HUPCL alone, which the tests of the
    // closing depend on.
    cfmakeraw(&t);
    // Not TCSAFLUSH: what the network sent before the opening is read.
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  // Takes over a descriptor opened elsewhere and closes it from now on. Unlike Open it changes no
  // terminal settings.
  void Adopt(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // The reset makes a second Close do nothing; otherwise it could close an unrelated descriptor
    // that had been given the same number.
    fd_ = -1;
  }
  int Fd() const { return fd_; }

  // The bytes go out in one write, and a short write counts as a failure. ASSERT_EQ returns from
  // Send only, so the calling test goes on after it.
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next `wanted.size()` bytes; fewer when the line stays quiet past
  // the test's patience.
  std::string Next(size_t count) {
    std::string got;
    // One deadline covers the whole answer, so bytes that trickle in do not extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (got.size() < count) {
      // The cast cuts to whole milliseconds, so the last fraction counts as zero and ends the
      // loop. A negative value must not reach poll, which would then wait without limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd watched{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
      // Reading byte by byte up to the count leaves whatever follows on the line for the next
      // call. Unexpected extra output therefore shows up as a wrong start of the next answer, not
      // here.
      std::array<char, 1> byte{};
      const ssize_t n = read(fd_, byte.data(), 1);
      if (n <= 0) break;
      got += byte[0];
    }
    // What did arrive is returned even when it is short, so the failed comparison shows how far
    // the answer came.
    return got;
  }

 private:
  int fd_ = -1;
};

// A macro, so that a failure is reported at the test's own line. The local copy means the expected
// expression is evaluated once though it is used twice, and Printable on both sides makes control
// bytes visible.
#define EXPECT_ANSWER(far, expected)                                                \
  do {                                                                              \
    const std::string wantedAnswer = (expected);                                    \
    EXPECT_EQ(Printable((far).Next(wantedAnswer.size())), Printable(wantedAnswer)); \
  } while (false)

// Drives one simulator process and one far end through each test. The usual course is Start, then
// pairs of Send and EXPECT_ANSWER, then StopAndReadLog. Every answer has to be read in full before
// the next is checked, since the line is one stream without message borders.
class StarlinkSim : public InTempDir {
 protected:
  // Starts the simulator on a new pseudo-terminal, with `scenario` when it
  // is not empty, opens the line and reads the banner.
  void Start(const std::string& scenario = "", std::vector<std::string> options = {},
             const std::string& banner = kBanner) {
    // The link and the log are always passed, because the far end opens the first and
    // StopAndReadLog reads the second.
    std::vector<std::string> arguments = {"--pty-link", kLink, "--log", kLog};
    // An empty scenario writes no file and passes no option, so the simulator falls back on its
    // own rules. A test with a scenario file of its own names it in the options instead.
    if (!scenario.empty()) {
      WriteFile(kScenario, scenario);
      arguments.insert(arguments.end(), {"--scenario", kScenario});
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The simulator must be up before the line is opened, since the link is its work. The banner
    // is read here so that a test's first expected answer begins after it.
    ASSERT_TRUE(sim_.Start(arguments)) << sim_.Stderr();
    ASSERT_TRUE(far_.Open(kLink)) << std::strerror(errno);
    EXPECT_ANSWER(far_, banner);
  }

  // Logs in to outdial port 5 and reads the port's greeting.
  void LogInToOutdial() {
    // The form is user, colon, a blank or a minus sign, port, semicolon, password. Banner and
    // greeting are then the first two writes in the log, which several tests count on.
    far_.Send("GUEST: 5;PW\r");
    EXPECT_ANSWER(far_, "\r\nOutdial port 5 ready\r\n>");
  }

  // Stops the simulator as a test harness would and reads its whole log.
  SimLog StopAndReadLog() {
    // The log is read only after the simulator has ended, so its exit event is in it. Tests that
    // drop the returned log still call this for the check that the exit status is 0.
    EXPECT_EQ(sim_.Stop(SIGTERM), 0) << sim_.Stderr();
    return ReadSimLog(kLog);
  }

  SimProcess sim_;
  // Members are destroyed in reverse order, so the line is closed before the process object goes.
  FarEnd far_;
};

// The events from the first one that is `first` or begins with it and a
// blank ("dial" finds "dial 1 busy").
std::vector<std::string> EventsFrom(const SimLog& log, const std::string& first) {
  // The blank in the match matters: "state Service" does not find "state Services", and "dial 1"
  // does not find "dial 12 busy". Because everything up to the end is returned, comparing with a
  // full list also proves that nothing else was logged. No match gives an empty list.
  std::vector<std::string> events = log.Events();
  for (auto it = events.begin(); it != events.end(); ++it)
    if (*it == first || it->rfind(first + " ", 0) == 0)
      return std::vector<std::string>(it, events.end());
  return {};
}

// --- The outdial login --------------------------------------------------------

TEST_F(StarlinkSim, OutdialLoginsAreCheckedAgainstTheAccount) {
  struct Case {
    std::string login;
    std::string answer;
    bool accepted;
  };
  // The refused rows each differ from a good login in one point: the password's case, the user,
  // the blank, the semicolon. The last is a port command, which means nothing before the login.
  const Case cases[] = {
      {"GUEST: 5;PW\r", "\r\nOutdial port 5 ready\r\n>", true},
      {"GUEST:-3;PW\r", "\r\nOutdial port -3 ready\r\n>", true},
      {"GUEST:;PW\r", "\r\nOutdial port  ready\r\n>", true},  // port 0 is written as nothing
      {"GUEST: 5;pw\r", kRefused, false},
      {"GUESTS: 5;PW\r", kRefused, false},
      {"GUEST:5;PW\r", kRefused, false},  // the dialer always writes a blank before the digits
      {"GUEST: 5PW\r", kRefused, false},
      {"BPS 1200\r", kRefused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.login));
    Start();
    far_.Send(c.login);
    EXPECT_ANSWER(far_, c.answer);
    const SimLog log = StopAndReadLog();
    // The state must be logged exactly when the login is accepted, so a refusal is checked for its
    // absence.
    EXPECT_EQ(log.HasEvent("state Outdial"), c.accepted);
    // Equality over the whole log, in a loop that reuses one log name, also requires each run to
    // begin a new log.
    EXPECT_EQ(log.Received(), c.login);
  }
}

TEST_F(StarlinkSim, TheDialersLoginPrefixesAreDropped) {
  // The last prefix joins two of the others, so dropping a single leading byte would not be
  // enough.
  for (const std::string& prefix : {"\x18\x12"s, "\x16"s, "\t"s, "\t\x16"s}) {
    SCOPED_TRACE(Printable(prefix));
    Start();
    far_.Send(prefix + "GUEST: 12;PW\r");
    EXPECT_ANSWER(far_, "\r\nOutdial port 12 ready\r\n>");
    StopAndReadLog();
  }
}

TEST_F(StarlinkSim, TheAccountAndThePromptComeFromTheCommandLine) {
  const std::string banner = "\r\nStarlink network\r\nname: ";
  // The prompt is given without a blank at its end, yet the banner shows one: the simulator adds
  // it.
  Start("", {"--user", "ALICE", "--password", "S;CRET", "--prompt", "name:"}, banner);
  // With another account set, the default one must no longer be taken.
  far_.Send("GUEST: 7;PW\r");
  EXPECT_ANSWER(far_, "\r\nLogin refused: wrong user or password\r\nname: ");
  far_.Send("\r");  // an empty line brings the banner again
  EXPECT_ANSWER(far_, banner);
  // The password contains a semicolon itself. Only the first one after the port separates, so
  // "7;S;CRET" is port 7 and password "S;CRET".
  far_.Send("ALICE: 7;S;CRET\r");
  EXPECT_ANSWER(far_, "\r\nOutdial port 7 ready\r\n>");
  far_.Send("L\r");
  EXPECT_ANSWER(far_, kLoggedOut + banner);
  const SimLog log = StopAndReadLog();
  EXPECT_EQ(EventsFrom(log, "state Outdial"),
            (std::vector<std::string>{"state Outdial", "state Login", "exit signal SIGTERM"}));
}

// --- The outdial port's commands ----------------------------------------------

TEST_F(StarlinkSim, OutdialCommandsOtherThanDialing) {
  Start();
  LogInToOutdial();
  // The rows run in one login, so their order counts: R comes before any dialing, and L is last
  // because it leaves the port. The line feed expects no bytes, so its row compares nothing by
  // itself; the L after it would fail if the line feed had been answered or had stayed in the
  // line.
  const std::pair<std::string, std::string> exchanges[] = {
      {"BPS 1200\r", "\r\nSpeed set to 1200\r\n>"},
      {"\r", "\r\n>"},
      {"  \r", "\r\n>"},
      {"R\r", "\r\nNothing to redial\r\n>"},
      {"HELLO\r", "\r\nUnknown command\r\n>"},
      {"DX\r", "\r\nUnknown command\r\n>"},
      {"\n", ""},  // a line feed is no line end
      {"L\r", kLoggedOut + kBanner},
  };
  for (const auto& [sent, answer] : exchanges) {
    SCOPED_TRACE(Printable(sent));
    far_.Send(sent);
    EXPECT_ANSWER(far_, answer);
  }
  StopAndReadLog();
}

TEST_F(StarlinkSim, EachOutcomeSendsItsTextAndAFailureThePromptApart) {
  struct Case {
    std::string outcome;
    std::vector<std::string> writes;  // from the dial on
    bool connects;
  };
  // Failures are followed by a prompt in a write of its own. CONNECT in capitals and silent bring
  // no prompt and no connection, and the port goes on taking commands.
  const Case cases[] = {
      {"busy", {"\r\nCall failed: busy\r\n", "\r\n>"}, false},
      {"no-answer", {"\r\nCall failed: no answer\r\n", "\r\n>"}, false},
      {"out-of-service", {"\r\nNumber out of service.\r\n", "\r\n>"}, false},
      {"unknown", {"\r\nCall failed for unknown reason\r\n", "\r\n>"}, false},
      {"inactivity", {"\r\nCall dropped: no line activity\r\n", "\r\n>"}, false},
      {"thru-net", {"\r\nCannot complete call thru net\r\n", "\r\n>"}, false},
      {"out-of-ports", {"\r\nAll outdials out of ports\r\n", "\r\n>"}, false},
      {"connect", {"\r\nConnect 2400\r\n", "\r\nWelcome to the BBS\r\n"}, true},
      {"connect-lower", {"\r\nconnect 2400\r\n", "\r\nWelcome to the BBS\r\n"}, true},
      {"CONNECT", {"\r\nCONNECT 2400\r\n"}, false},
      {"silent", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    Start("5551001 " + c.outcome + " delay=0\n");
    LogInToOutdial();
    far_.Send("D 5551001\r");
    // The far end receives a plain stream in which separate writes cannot be told apart, so the
    // pieces are joined here and checked singly against the log below.
    std::string answer;
    for (const std::string& w : c.writes) answer += w;
    EXPECT_ANSWER(far_, answer);
    // Reading by length cannot prove that nothing followed. An unknown command can: its answer
    // must be the very next bytes. Once connected, the port would not answer it.
    if (!c.connects) {
      // The port takes commands again, and has sent nothing else meanwhile.
      far_.Send("X\r");
      EXPECT_ANSWER(far_, "\r\nUnknown command\r\n>");
    }
    const SimLog log = StopAndReadLog();
    std::vector<std::string> writes = log.Writes();
    ASSERT_GE(writes.size(), 2u);
    // For busy the log holds five writes: banner, greeting, failure, prompt and the probe's
    // answer. Taking two from the front and one from the end leaves the two expected. For silent
    // there are three, and none is left.
    writes.erase(writes.begin(), writes.begin() + 2);  // the banner and the port's greeting
    if (!c.connects) writes.pop_back();                // the unknown command
    EXPECT_EQ(writes, c.writes);
    EXPECT_TRUE(log.HasEvent("dial 5551001 " + c.outcome));
    EXPECT_EQ(log.HasEvent("state Connected"), c.connects);
  }
}

TEST_F(StarlinkSim, SameWriteSendsTheFailureAndThePromptInOneWrite) {
  // Two outcomes in the list let the dial and the redial each show a different failure.
  Start("1 busy,thru-net delay=0 same-write\n");
  LogInToOutdial();
  far_.Send("D 1\r");
  EXPECT_ANSWER(far_, "\r\nCall failed: busy\r\n\r\n>");
  far_.Send("R\r");
  EXPECT_ANSWER(far_, "\r\nCannot complete call thru net\r\n\r\n>");
  const std::vector<std::string> writes = StopAndReadLog().Writes();
  // Banner, greeting and one write for each failure make four; prompts sent apart would make it
  // six.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[2], "\r\nCall failed: busy\r\n\r\n>");
  EXPECT_EQ(writes[3], "\r\nCannot complete call thru net\r\n\r\n>");
}

TEST_F(StarlinkSim, EachNumberWorksThroughItsOwnOutcomesAndRepeatsTheLast) {
  // Numbers 1 and 2 have lists of their own and every other number uses the default list, but at
  // its own place in it. An underscore in the board's name stands for a blank.
  Start(
      "# two numbers with lists of their own\n"
      "1 busy,no-answer,connect delay=0 board=Silver_Lake_BBS\n"
      "2 out-of-ports delay=0   # repeated for ever\n"
      "default unknown,busy delay=0\n");
  LogInToOutdial();
  // Blanks within a number are dropped, so "D 3 3" dials 33. That number gets unknown, then busy,
  // then busy again, as the last outcome repeats; number 0 starts the same list afresh. Number 1
  // resumes at no-answer although others were dialed in between, and the redial takes it on to
  // connect.
  const std::pair<std::string, std::string> exchanges[] = {
      {"D 1\r", "\r\nCall failed: busy\r\n\r\n>"},
      {"D2\r", "\r\nAll outdials out of ports\r\n\r\n>"},
      {"R\r", "\r\nAll outdials out of ports\r\n\r\n>"},
      {"D 3 3\r", "\r\nCall failed for unknown reason\r\n\r\n>"},
      {"D\r", "\r\nCall failed for unknown reason\r\n\r\n>"},  // number 0 counts apart
      {"D 33\r", "\r\nCall failed: busy\r\n\r\n>"},
      {"D 33\r", "\r\nCall failed: busy\r\n\r\n>"},
      {"D 1\r", "\r\nCall failed: no answer\r\n\r\n>"},
      {"R\r", "\r\nConnect 2400\r\n\r\nWelcome to Silver Lake BBS\r\n"},
  };
  for (const auto& [sent, answer] : exchanges) {
    SCOPED_TRACE(Printable(sent));
    far_.Send(sent);
    EXPECT_ANSWER(far_, answer);
  }
  // Connected: what comes now is for the BBS, and the network stays silent.
  far_.Send("L\r");
  const SimLog log = StopAndReadLog();
  EXPECT_EQ(EventsFrom(log, "dial"),
            (std::vector<std::string>{"dial 1 busy", "dial 2 out-of-ports", "dial 2 out-of-ports",
                                      "dial 33 unknown", "dial 0 unknown", "dial 33 busy",
                                      "dial 33 busy", "dial 1 no-answer", "dial 1 connect",
                                      "state Connected", "exit signal SIGTERM"}));
  // The last write is still the board's welcome, so the L sent after the connection was not taken
  // as a logout.
  EXPECT_EQ(log.Writes().back(), "\r\nWelcome to Silver Lake BBS\r\n");
}

TEST_F(StarlinkSim, ARedialIsForTheNumberDialedInThisLogin) {
  Start("1 busy delay=0 same-write\n");
  LogInToOutdial();
  far_.Send("D 1\r");
  EXPECT_ANSWER(far_, "\r\nCall failed: busy\r\n\r\n>");
  far_.Send("L\r");
  EXPECT_ANSWER(far_, kLoggedOut + kBanner);
  // The same simulator process is still running, so only the logout can have cleared the number to
  // redial.
  LogInToOutdial();
  far_.Send("R\r");
  EXPECT_ANSWER(far_, "\r\nNothing to redial\r\n>");
  EXPECT_EQ(EventsFrom(StopAndReadLog(), "dial"),
            (std::vector<std::string>{"dial 1 busy", "state Login", "state Outdial",
                                      "exit signal SIGTERM"}));
}

TEST_F(StarlinkSim, WithoutAScenarioANumberIsBusyOnceAndThenConnects) {
  Start();
  LogInToOutdial();
  // No rule sets a delay here, so the default one applies and has to fit within the test's
  // patience.
  far_.Send("D 5551001\r");
  EXPECT_ANSWER(far_, "\r\nCall failed: busy\r\n\r\n>");
  far_.Send("R\r");
  EXPECT_ANSWER(far_, "\r\nConnect 2400\r\n\r\nWelcome to the BBS\r\n");
  const SimLog log = StopAndReadLog();
  EXPECT_TRUE(log.HasEvent("dial 5551001 busy"));
  EXPECT_TRUE(log.HasEvent("dial 5551001 connect"));
}

// A board played after the connection: its banner in the connection's own
// write, then each byte it receives echoed at once, a carriage return as a
// line end; the log holds both ways.
TEST_F(StarlinkSim, ABoardAnswersWithItsBannerAndEchoesWhatItReceives) {
  Start("5551001 connect delay=0 board=Kestrel_Ridge\n", {"--board", "Type and I echo."});
  LogInToOutdial();
  far_.Send("D 5551001\r");
  EXPECT_ANSWER(far_, "\r\nConnect 2400\r\n\r\nWelcome to Kestrel Ridge\r\nType and I echo.\r\n");
  far_.Send("hi\r");
  EXPECT_ANSWER(far_, "hi\r\n");
  // The log is needed to see the borders between writes: the connection and the board's banner are
  // one, and the three bytes sent come back as three.
  const SimLog log = StopAndReadLog();
  std::vector<std::string> writes = log.Writes();
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(Printable(writes[writes.size() - 4]),
            Printable("\r\nConnect 2400\r\n\r\nWelcome to Kestrel Ridge\r\nType and I echo.\r\n"));
  EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
            (std::vector<std::string>{"h", "i", "\r\n"}));
  // The log keeps the carriage return as received, while the echo turns it into a line end of two
  // bytes.
  EXPECT_TRUE(log.Received().ends_with("D 5551001\rhi\r"));
}

// Without --board the board says nothing of its own.
TEST_F(StarlinkSim, WithoutABoardWhatArrivesAfterTheConnectionIsOnlyLogged) {
  Start("5551001 connect delay=0\n");
  LogInToOutdial();
  far_.Send("D 5551001\r");
  EXPECT_ANSWER(far_, "\r\nConnect 2400\r\n\r\nWelcome to the BBS\r\n");
  far_.Send("hi\r");
  // Nothing is sent back here, so there is no answer to wait for. The log is watched instead, as
  // stopping at once could end the simulator before it has read the bytes. If the time runs out,
  // the check below fails.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!ReadSimLog(kLog).Received().ends_with("hi\r") && std::chrono::steady_clock::now() < end)
    usleep(10000);
  const SimLog log = StopAndReadLog();
  EXPECT_TRUE(log.Received().ends_with("hi\r"));
  ASSERT_FALSE(log.Writes().empty());
  EXPECT_EQ(log.Writes().back(), "\r\nWelcome to the BBS\r\n");
}

// The demonstration that scripts/run.sh starts: the first two boards of the
// example directory, the first busy, the second answering on the same port.
TEST_F(StarlinkSim, TheDemonstrationHasABusyBoardAndOneThatAnswers) {
  // The scenario's path goes in as an option because the first argument of Start is the text of a
  // scenario, not a file name.
  Start("", {"--scenario", KESTRAVO_SOURCE_DIR "/data/demo_scenario.txt"});
  LogInToOutdial();
  far_.Send("D 5550163\r");
  EXPECT_ANSWER(far_, "\r\nCall failed: busy\r\n\r\n>");
  far_.Send("D 5550142\r");
  EXPECT_ANSWER(far_, "\r\nConnect 2400\r\n\r\nWelcome to Copper Kettle\r\n");
  StopAndReadLog();
  // The second run logs in without a port and gets the standard menu, so the demonstration's
  // scenario leaves the services as they are.
  Start("", {"--scenario", KESTRAVO_SOURCE_DIR "/data/demo_scenario.txt"});
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, kMenu);
  StopAndReadLog();
}

TEST_F(StarlinkSim, AnOutcomeWaitsForItsDelayAndWhatComesMeanwhileIsNoCommand) {
  // The delay is set far above the test's patience, so the outcome cannot fall due while the test
  // runs.
  Start("1 busy delay=60000\n");
  LogInToOutdial();
  far_.Send("D 1\r");
  // The dial is logged when it is taken, not when its outcome is sent, so this need not wait for
  // the delay.
  ASSERT_TRUE(WaitForSimEvent(kLog, "dial 1 busy"));
  far_.Send("L\r");
  // The far end's bytes are logged before the simulator acts on them, so
  // once they are in the log the logout would have been answered.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  // Nothing sent earlier contains an L before a carriage return, so finding the pair means that
  // this logout has arrived.
  while (ReadSimLog(kLog).Received().find("L\r") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    // With no descriptors to watch, poll is just a pause of 10 ms.
    poll(nullptr, 0, 10);
  }
  const SimLog log = StopAndReadLog();
  EXPECT_EQ(log.Writes().size(), 2u);  // the banner and the greeting, nothing after the dial
  EXPECT_EQ(EventsFrom(log, "dial"),
            (std::vector<std::string>{"dial 1 busy", "exit signal SIGTERM"}));
}

// --- The network's services ---------------------------------------------------

TEST_F(StarlinkSim, AnUnavailableServiceThenQuit) {
  Start();
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, kMenu);
  // ZZ is not on the menu and gets the same kind of answer as XX, which is on it but closed. The
  // wrong password follows the logout, when the network expects a login again.
  const std::pair<std::string, std::string> exchanges[] = {
      {"XX\r", "\r\nXX is not available\r\n>>"},
      {"ZZ\r", "\r\nZZ is not available\r\n>>"},
      {"\r", "\r\n>>"},
      {"Q\r", kLoggedOut + kBanner},
      {"GUEST;WRONG\r", kRefused},
  };
  for (const auto& [sent, answer] : exchanges) {
    SCOPED_TRACE(Printable(sent));
    far_.Send(sent);
    EXPECT_ANSWER(far_, answer);
  }
  const SimLog log = StopAndReadLog();
  // The refused login at the end logs no state, so the list goes from the login straight to the
  // exit.
  EXPECT_EQ(EventsFrom(log, "state Services"),
            (std::vector<std::string>{"state Services", "state Login", "exit signal SIGTERM"}));
}

TEST_F(StarlinkSim, TryAgainAsksOnceForThePassword) {
  const std::string again = "\r\nPassword incorrect, please enter it and try again.\r\nPassword: ";
  Start("network try-again\n");
  // The first login is asked for its password again although it was right. After the logout the
  // next one goes directly to the menu, so the request is made once in a run, not once in a login.
  const std::pair<std::string, std::string> exchanges[] = {
      {"GUEST;PW\r", again},
      {"PW\r", kMenu},
      {"Q\r", kLoggedOut + kBanner},
      {"GUEST;PW\r", kMenu},  // the second login is taken at once
  };
  for (const auto& [sent, answer] : exchanges) {
    SCOPED_TRACE(Printable(sent));
    far_.Send(sent);
    EXPECT_ANSWER(far_, answer);
  }
  StopAndReadLog();

  // A new run is needed because the first has used up its one request. A wrong second password is
  // refused at once and not asked for again.
  Start("network try-again\n");
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, again);
  far_.Send("NOT IT\r");
  EXPECT_ANSWER(far_, kRefused);
  EXPECT_FALSE(StopAndReadLog().HasEvent("state Services"));
}

TEST_F(StarlinkSim, SpaceBarWaitsForOneBlankBeforeTheMenu) {
  Start("network space-bar\n");
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, "\r\nPress the space bar to continue");
  far_.Send("x\r");  // not a blank: no menu yet
  far_.Send(" ");
  EXPECT_ANSWER(far_, kMenu);
  // The answer must name XX alone, which shows that nothing of the x typed earlier is left in the
  // line.
  far_.Send("XX\r");
  EXPECT_ANSWER(far_, "\r\nXX is not available\r\n>>");
  StopAndReadLog();
}

TEST_F(StarlinkSim, TheScenarioNamesTheServices) {
  // The services named here replace the standard ones, so XX is gone from the menu and GA can be
  // closed. The three blanks in the description become one.
  Start(
      "service BB available Bulletin   board\n"
      "service GA unavailable Galaxy\n");
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, "\r\nStarlink services\r\n  BB  Bulletin board\r\n  GA  Galaxy\r\n\r\n>>");
  far_.Send("GA\r");
  EXPECT_ANSWER(far_, "\r\nGA is not available\r\n>>");
  far_.Send("BB\r");
  EXPECT_ANSWER(far_, "\r\nCalling BB ...\r\nON LINE\r\n");
  StopAndReadLog();
}

// The dialer's way to the Galaxy service: ON LINE, a hang-up close, at once a
// new opening, then a carriage return.
TEST_F(StarlinkSim, GalaxyLoginAfterTheLineIsClosedAndOpenedAgain) {
  Start();
  far_.Send("GUEST;PW\r");
  EXPECT_ANSWER(far_, kMenu);
  far_.Send("GA\r");
  EXPECT_ANSWER(far_, "\r\nCalling GA ...\r\nON LINE\r\n");
  far_.Send("GA");  // half a line, cut by the close
  far_.Close();
  // The line must come back within the simulator's waiting time, or it would end by itself.
  ASSERT_TRUE(far_.Open(kLink));
  termios t{};
  ASSERT_EQ(tcgetattr(far_.Fd(), &t), 0);
  // A different speed makes the new opening's settings recognizable: the log must show 1200 where
  // the line began at 2400.
  cfsetispeed(&t, B1200);
  cfsetospeed(&t, B1200);
  ASSERT_EQ(tcsetattr(far_.Fd(), TCSANOW, &t), 0);
  far_.Send("\r");
  EXPECT_ANSWER(far_, kGalaxy);
  // A reply that is neither Y nor N repeats the question, and an empty handle repeats its prompt.
  // The password here is not the one of the network login.
  const std::pair<std::string, std::string> exchanges[] = {
      {"maybe\r", kGalaxy},
      {"Y\r", "\r\nHandle: "},
      {"\r", "\r\nHandle: "},
      {"GUEST\r", "\r\nEnter your password: "},
      {"GPW\r", "\r\nWelcome, GUEST\r\n"},
  };
  for (const auto& [sent, answer] : exchanges) {
    SCOPED_TRACE(Printable(sent));
    far_.Send(sent);
    EXPECT_ANSWER(far_, answer);
  }
  const SimLog log = StopAndReadLog();
  // This finds the called service and passes over the earlier "state Services" of the menu.
  const std::vector<std::string> events = EventsFrom(log, "state Service");
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "state Service");
  EXPECT_EQ(events[1], "closed hupcl=on");
  EXPECT_EQ(events[2], "opened");
  EXPECT_TRUE(log.HasEvent("settings 1200 8 N 1 hupcl=on"));
  // Counted from the end, since the number of settings events in between is left open; the last
  // event is the exit.
  EXPECT_EQ(events[events.size() - 2], "state Connected");
  // The half line "GA" cut by the close is in the log, directly before the carriage return sent
  // after the reopening, although it was never acted on.
  EXPECT_EQ(log.Received(), "GUEST;PW\rGA\rGA\rmaybe\rY\r\rGUEST\rGPW\r");
}

TEST_F(StarlinkSim, GalaxyLoginOnALineThatStayedOpen) {
  Start();
  // Both lines arrive in one write. The simulator must keep the second until the menu is out, not
  // drop it with the first.
  far_.Send("GUEST;PW\rGA\r");
  EXPECT_ANSWER(far_, kMenu + "\r\nCalling GA ...\r\nON LINE\r\n");
  far_.Send("\r");
  EXPECT_ANSWER(far_, kGalaxy);
  // N leads on just as Y does, and a handle and password that appear nowhere else are accepted.
  // The three answers come in order though all the lines were sent together.
  far_.Send("N\rSOMEONE\rSECRET\r");
  EXPECT_ANSWER(far_, "\r\nHandle: \r\nEnter your password: \r\nWelcome, SOMEONE\r\n");
  const SimLog log = StopAndReadLog();
  // No closing, opening or change of settings may stand between the two states, as the line stayed
  // open.
  EXPECT_EQ(EventsFrom(log, "state Service"),
            (std::vector<std::string>{"state Service", "state Connected", "exit signal SIGTERM"}));
}

// --- The line: its closing, its settings, the simulator's end -----------------

TEST_F(StarlinkSim, ClosingTheLineLogsWhetherItKeptDtrUp) {
  for (const bool hupcl : {true, false}) {
    SCOPED_TRACE(hupcl ? "HUPCL set" : "HUPCL cleared");
    Start();
    termios t{};
    ASSERT_EQ(tcgetattr(far_.Fd(), &t), 0);
    // The cast comes before the complement so that the mask is computed in the unsigned type of
    // the flags. In the other round the bit is left as found, which must be set.
    if (!hupcl) t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ASSERT_EQ(tcsetattr(far_.Fd(), TCSANOW, &t), 0);
    far_.Send("GUEST");  // read before the closing is logged
    far_.Close();
    const std::string closed = hupcl ? "closed hupcl=on" : "closed hupcl=off";
    // Waiting here makes sure that the closing has been noticed before the line is opened again.
    ASSERT_TRUE(WaitForSimEvent(kLog, closed));
    ASSERT_TRUE(far_.Open(kLink));
    // The count of 2 matches the two openings in this round, the one in Start and this one.
    ASSERT_TRUE(WaitForSimEvent(kLog, "opened", 2));
    const SimLog log = StopAndReadLog();
    EXPECT_EQ(log.Received(), "GUEST");
    const auto received = std::find_if(log.entries.begin(), log.entries.end(),
                                       [](const SimLogEntry& e) { return e.dir == '<'; });
    const auto closing =
        std::find_if(log.entries.begin(), log.entries.end(),
                     [&](const SimLogEntry& e) { return e.dir == '*' && e.text == closed; });
    // Both are positions in one list, so comparing them compares the order of logging. If no bytes
    // had been logged, the first would be the list's end and the check would fail.
    EXPECT_LT(received, closing) << "what came before the closing is logged before it";
    const std::vector<std::string> events = EventsFrom(log, "closed");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], closed);
    EXPECT_EQ(events[1], "opened");
    EXPECT_EQ(events[2].rfind("settings ", 0), 0u);
    EXPECT_EQ(log.entries.back().text, "exit signal SIGTERM");
  }
}

TEST_F(StarlinkSim, AHalfLineCutByTheClosingIsNoCommand) {
  Start();
  LogInToOutdial();
  far_.Send("D 1");
  far_.Close();
  ASSERT_TRUE(WaitForSimEvent(kLog, "closed hupcl=on"));
  ASSERT_TRUE(far_.Open(kLink));
  far_.Send("\r");
  // A bare prompt, not a banner, shows that the login outlived the closing. Had "D 1" been kept,
  // this carriage return would have completed it, and without a scenario the log would show "dial
  // 1 busy".
  EXPECT_ANSWER(far_, "\r\n>");
  EXPECT_FALSE(StopAndReadLog().HasEvent("dial 1 busy"));
}

TEST_F(StarlinkSim, TheLogBeginsWithTheLineItsSettingsAndTheLogin) {
  Start();
  const SimLog log = StopAndReadLog();
  ASSERT_GE(log.entries.size(), 4u);
  EXPECT_EQ(log.entries[0].text, "start line " + sim_.LinePath());
  EXPECT_EQ(log.entries[1].text, "settings 2400 8 N 1 hupcl=on");
  EXPECT_EQ(log.entries[2].text, "state Login");
  // The entry's own time is put into the expected value, so only the direction and the text are
  // really compared.
  EXPECT_EQ(log.entries[3], (SimLogEntry{log.entries[3].ms, '>', kBanner}));
  EXPECT_EQ(sim_.Stdout(), "starlink_sim: line " + sim_.LinePath() + "\n");
}

TEST_F(StarlinkSim, EachEndingSignalEndsTheSimulatorCleanly) {
  const std::pair<int, std::string> signals[] = {
      {SIGTERM, "exit signal SIGTERM"},
      {SIGINT, "exit signal SIGINT"},
      {SIGHUP, "exit signal SIGHUP"},
  };
  for (const auto& [number, event] : signals) {
    SCOPED_TRACE(event);
    Start();
    EXPECT_TRUE(FileExists(kLink));
    // Stop is called directly because the signal varies here, while StopAndReadLog always sends
    // SIGTERM.
    EXPECT_EQ(sim_.Stop(number), 0);
    EXPECT_FALSE(FileExists(kLink));
    const SimLog log = ReadSimLog(kLog);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().text, event);
  }
}

TEST_F(StarlinkSim, ALineClosedAndNotOpenedAgainEndsTheSimulator) {
  Start("", {"--reopen-wait", "50"});
  far_.Close();
  // No signal is sent: the simulator has to end by itself, with status 0 and an exit event that
  // gives the reason. The wait of 50 keeps the test short.
  EXPECT_EQ(sim_.WaitForExit(kPatienceMs), 0) << sim_.Stderr();
  EXPECT_FALSE(FileExists(kLink));
  const SimLog log = ReadSimLog(kLog);
  EXPECT_EQ(EventsFrom(log, "closed"),
            (std::vector<std::string>{"closed hupcl=on", "exit line not reopened"}));
}

TEST_F(StarlinkSim, AnExistingLinkIsReplacedAndAnythingElseRefused) {
  // The link points at nothing, so it must be recognized as a link without being followed.
  ASSERT_EQ(symlink("/nowhere", kLink), 0);
  Start();
  char target[256] = {};
  // readlink writes no terminating zero. The array starts as zeros and its last byte is held back,
  // so the string always ends.
  ASSERT_GT(readlink(kLink, target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), sim_.LinePath());
  StopAndReadLog();

  WriteFile("plain", "keep me");
  SimProcess refused;
  EXPECT_FALSE(refused.Start({"--pty-link", "plain"}));
  // The refusal must come before anything is touched: the file's content is compared below.
  EXPECT_EQ(refused.ExitStatus(), 2);
  EXPECT_NE(refused.Stderr().find("plain exists and is not a symbolic link"), std::string::npos)
      << refused.Stderr();
  EXPECT_EQ(ReadFile("plain"), "keep me");
}

// --- A serial device ----------------------------------------------------------

TEST_F(StarlinkSim, OnASerialDeviceTheParityBitIsIgnored) {
  // The device's HUPCL is the simulator's to keep as it finds it.
  PtyPair device(PtyStart::kFreshDevice);
  ASSERT_TRUE(device.Ok());
  // The test gives up its own slave end, so the simulator is the one that holds the device open.
  device.CloseSlave();
  const std::string name = device.SlaveName();
  // The fixture's Start cannot be used, since it always passes --pty-link, which excludes
  // --device.
  ASSERT_TRUE(sim_.Start({"--device", name, "--speed", "9600", "--log", kLog})) << sim_.Stderr();
  EXPECT_EQ(sim_.LinePath(), name);
  // The ends are swapped here: the simulator has the slave as its device and the test plays the
  // far end on the master. FarEnd closes it from now on.
  far_.Adopt(device.ReleaseMaster());
  EXPECT_ANSWER(far_, kBanner);
  // "GUEST: 5;PW" with even parity in the top bit of each byte.
  std::string login = "GUEST: 5;PW\r";
  for (char& c : login) {
    // A byte with an odd number of ones gets its top bit set. G is 0x47 with four ones and stays;
    // E is 0x45 with three and becomes 0xC5. The carriage return, 0x0D with three, becomes 0x8D
    // and must still end the line.
    if (std::popcount(static_cast<unsigned char>(c)) % 2 != 0) c = static_cast<char>(c | 0x80);
  }
  far_.Send(login);
  EXPECT_ANSWER(far_, "\r\nOutdial port 5 ready\r\n>");
  const SimLog log = StopAndReadLog();
  EXPECT_EQ(log.Received(), login);  // logged as it came
  ASSERT_GE(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].text, "start line "s + name);
  EXPECT_EQ(log.entries[1].text, "settings 9600 8 N 1 hupcl=on");

  SimProcess missing;
  EXPECT_FALSE(missing.Start({"--device", "no-such-device"}));
  // A device that cannot be opened gives status 1, apart from the 2 used for a wrong command line
  // or scenario.
  EXPECT_EQ(missing.ExitStatus(), 1);
  EXPECT_NE(missing.Stderr().find("cannot open no-such-device: No such file or directory; check "
                                  "the device's name"),
            std::string::npos)
      << missing.Stderr();
}

// --- The command line and the scenario ----------------------------------------

TEST_F(StarlinkSim, AMalformedScenarioIsRefusedBeforeTheLineIsOpened) {
  struct Case {
    std::string scenario;
    std::string where;
    std::string says;
  };
  const Case cases[] = {
      {"# fine\n\n5551001 bsy\n", ":3: ", "unknown outcome \"bsy\""},
      {"5551001\n", ":1: ", "no outcomes"},
      {"5551001 busy,,connect\n", ":1: ", "an empty outcome"},
      {"5551001 busy delay=fast\n", ":1: ", "delay must be a number"},
      {"5551001 busy delay=9999999\n", ":1: ", "delay must be a number"},
      {"5551001 busy slowly\n", ":1: ", "unknown option \"slowly\""},
      {"5551001 busy delay=1 delay=2\n", ":1: ", "\"delay\" given twice"},
      {"1 busy\n2 busy\n1 connect\n", ":3: ", "already has its rule on line 1"},
      {"default busy\ndefault connect\n", ":2: ", "already has its rule on line 1"},
      {"call 5551001 busy\n", ":1: ", "unknown rule \"call\""},
      {"555-1001 busy\n", ":1: ", "unknown rule \"555-1001\""},
      {"service GA available\n", ":1: ", "service CODE available|unavailable DESCRIPTION"},
      {"service GA open Galaxy\n", ":1: ", "service CODE available|unavailable DESCRIPTION"},
      {"service Q available Quiz\n", ":1: ", "menu's logout"},
      {"service GA available A\nservice GA available B\n", ":2: ", "listed twice"},
      {"network sleepy\n", ":1: ", "network try-again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.scenario));
    WriteFile(kScenario, c.scenario);
    SimProcess refused;
    EXPECT_FALSE(refused.Start({"--pty-link", kLink, "--scenario", kScenario}));
    EXPECT_EQ(refused.ExitStatus(), 2);
    const std::string& message = refused.Stderr();
    // The message must hold file name and line together, as in "scenario.txt:3: ".
    EXPECT_NE(message.find(std::string(kScenario) + c.where), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // No line was announced and, as the next check shows, no link made, so the scenario was read
    // before either.
    EXPECT_EQ(refused.Stdout(), "");
    EXPECT_FALSE(FileExists(kLink));
  }
}

TEST_F(StarlinkSim, AWrongCommandLineIsRefusedWithItsUsage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  // The two speeds fail at different steps: "fast" is no number at all, while 1000 is one but not
  // a rate that can be set.
  const Case cases[] = {
      {{"--pty"}, "unknown option \"--pty\""},
      {{"--log"}, "--log needs a value"},
      {{"--speed", "fast"}, "--speed takes a whole number"},
      {{"--speed", "1000"}, "--speed 1000 is no rate the line knows"},
      {{"--reopen-wait", "-5"}, "--reopen-wait takes a whole number"},
      {{"--pty-link", "a", "--device", "b"}, "--pty-link and --device cannot go together"},
      {{"--scenario", "missing.txt"}, "cannot read the scenario missing.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    SimProcess refused;
    EXPECT_FALSE(refused.Start(c.arguments));
    EXPECT_EQ(refused.ExitStatus(), 2);
    EXPECT_NE(refused.Stderr().find("starlink_sim: " + c.says), std::string::npos)
        << refused.Stderr();
  }
  SimProcess help;
  // Start reports failure because no simulator is left running, yet the exit status is 0 and the
  // text goes to standard output, unlike a refusal.
  EXPECT_FALSE(help.Start({"--help"}));
  EXPECT_EQ(help.ExitStatus(), 0);
  EXPECT_EQ(help.Stdout().rfind("usage: starlink_sim", 0), 0u) << help.Stdout();
  SimProcess version;
  EXPECT_FALSE(version.Start({"--version"}));
  EXPECT_EQ(version.ExitStatus(), 0);
  EXPECT_EQ(version.Stdout(), "starlink_sim " KESTRAVO_VERSION "\n");
}

// --- The simulator's own texts against the dialer's words -----------------------

std::vector<std::string_view> WordsIn(std::string_view text) {
  // Words are listed in the order of kNetworkWords, not of their place in the text, so the
  // expected lists below must keep that order. A word inside another counts too: ">>" yields both
  // ">" and ">>". The views point into the table, so they stay valid after the text is gone.
  std::vector<std::string_view> found;
  for (std::string_view word : kNetworkWords)
    if (text.find(word) != std::string_view::npos) found.push_back(word);
  return found;
}

TEST(StarlinkSimTexts, NoFixedTextCarriesADialerWordByAccident) {
  // The texts that are meant to carry words, and the words they carry.
  const std::pair<std::string_view, std::vector<std::string_view>> meant[] = {
      {"default prompt", {"log in:"}},
      {"other prompt", {"name:"}},
      {"outdial ready after", {">"}},
      {"outdial prompt", {">"}},
      {"unknown command", {">"}},
      {"nothing to redial", {">"}},
      {"try again", {"and try again."}},
      {"space bar", {"space bar"}},
      {"menu prompt", {">", ">>"}},
      {"calling after", {"ON LINE"}},
      {"not available after", {">", "not available", ">>"}},
      {"galaxy greeting", {"graphics (Y/N)?"}},
      {"handle prompt", {"Handle:"}},
      {"password prompt", {"Enter your password:"}},
  };
  // Each row must name an existing text; without this check a renamed text would leave its row
  // behind unused.
  for (const auto& [name, words] : meant) {
    bool known = false;
    for (const starlink_sim::NamedText& t : starlink_sim::kFixedTexts) known |= t.name == name;
    EXPECT_TRUE(known) << name;
  }
  for (const starlink_sim::NamedText& t : starlink_sim::kFixedTexts) {
    SCOPED_TRACE(std::string(t.name) + ": " + Printable(t.text));
    // A text without a row above keeps this empty list and so must carry no word at all. A new
    // text is therefore checked without any change here.
    std::vector<std::string_view> expected;
    for (const auto& [name, words] : meant)
      if (name == t.name) expected = words;
    EXPECT_EQ(WordsIn(t.text), expected);
  }
}

TEST(StarlinkSimTexts, EachOutcomeCarriesExactlyTheWordThatTellsWhatHappened) {
  // Several words are cut short, so that "onnect" is found in both Connect and connect. CONNECT in
  // capitals contains none of the words, which goes with its making no connection in the test of
  // the outcomes.
  const std::pair<std::string_view, std::vector<std::string_view>> meant[] = {
      {"busy", {"busy"}},
      {"no-answer", {"answer"}},
      {"out-of-service", {"ervice."}},
      {"unknown", {"unknown reason"}},
      {"inactivity", {"tivity"}},
      {"thru-net", {"thru net"}},
      {"out-of-ports", {"out of ports"}},
      {"connect", {"onnect"}},
      {"connect-lower", {"onnect"}},
      {"CONNECT", {}},
      {"silent", {}},
  };
  // Equal counts together with the search for every name below make sure that no outcome is left
  // out when one is added.
  ASSERT_EQ(std::size(meant), std::size(starlink_sim::kOutcomes));
  for (const auto& [name, words] : meant) {
    SCOPED_TRACE(name);
    bool known = false;
    for (const starlink_sim::OutcomeText& o : starlink_sim::kOutcomes) {
      if (o.name != name) continue;
      known = true;
      EXPECT_EQ(WordsIn(o.text), words);
    }
    EXPECT_TRUE(known);
  }
}

}  // namespace
}  // namespace kestravo::test
