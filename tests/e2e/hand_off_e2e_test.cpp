// The call handed to the user's terminal program, run for real: the dialer
// in a terminal on the network simulator, which plays a board once the call
// connects, and Debian's picocom (on the simulator's pseudo-terminal) or
// pyserial's miniterm (over ser2net with RFC 2217) as the program that takes
// the line over. What the board said is read from the terminal, what was
// typed from the simulator's log, and how the line was held from its events.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/ser2net_process.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

namespace kestravo::test::e2e {
namespace {

constexpr char kLine[] = "line";
constexpr char kSimLog[] = "sim.log";
constexpr char kScenario[] = "scenario.txt";
constexpr char kDialerPid[] = "dialer.pid";
constexpr char kStderr[] = "stderr.txt";
constexpr char kBanner[] = "You are on the board; it echoes what you type.";

// The first board is busy, the second answers as Bravo Board.
const std::string kScenarioText =
    "5551001 busy delay=50\n5551002 connect delay=50 board=Bravo_Board\n";

// A program of the PATH, or "" when it is not installed.
std::string Installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  folders += ":/usr/bin:/bin";
  size_t at = 0;
  while (at <= folders.size()) {
    const size_t colon = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, colon - at) + "/" + name;
    if (colon > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

// Debian's python3 with its python3-serial (another python3 on the PATH may
// lack it), or "" when there is none.
std::string PythonWithSerial() {
  const std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) return "";
  const std::string check = python + " -c 'import serial.tools.miniterm' 2>/dev/null";
  return std::system(check.c_str()) == 0 ? python : "";
}

// The events of the simulator's log from the connection on.
std::vector<std::string> EventsAfterTheConnection(const SimLog& log) {
  std::vector<std::string> events = log.Events();
  for (auto it = events.begin(); it != events.end(); ++it)
    if (it->rfind("dial ", 0) == 0 && it->ends_with(" connect"))
      return std::vector<std::string>(it + 1, events.end());
  return {};
}

// The openings and closings among them.
std::vector<std::string> Closings(const std::vector<std::string>& events) {
  std::vector<std::string> closings;
  for (const std::string& e : events)
    if (e.rfind("closed", 0) == 0 || e == "opened") closings.push_back(e);
  return closings;
}

std::string LastState(const SimLog& log) {
  std::string last;
  for (const std::string& e : log.Events())
    if (e.rfind("state ", 0) == 0) last = e;
  return last;
}

class HandOffEndToEnd : public EndToEnd {
 protected:
  // The two boards, the configuration, the simulator playing the board.
  void Prepare(const std::vector<std::string>& simOptions = {}) {
    CopyMenuFile();
    WriteFile(kDirectoryFile, EncodeEntry(BbsEntry{"Alpha", 5551001, "CITY", 101}) +
                                  EncodeEntry(BbsEntry{"Bravo Board", 5551002, "CITY", 101}));
    WriteFile(kConfigFile, kValidConfig);
    WriteFile(kScenario, kScenarioText);
    std::vector<std::string> arguments = {"--pty-link",    kLine,   "--scenario", kScenario,
                                          "--log",         kSimLog, "--board",    kBanner,
                                          "--reopen-wait", "60000"};
    arguments.insert(arguments.end(), simOptions.begin(), simOptions.end());
    ASSERT_TRUE(sim_.Start(arguments)) << sim_.Stderr();
  }

  // The dialer in a terminal with `arguments`, its standard error kept in
  // kStderr and its PID in kDialerPid, past its title.
  void StartDialer(const std::string& arguments, const std::vector<std::string>& environment = {}) {
    std::remove(kDialerPid);
    tmux_ = std::make_unique<TmuxSession>(
        Dir(),
        "sh -c " +
            ShellQuote(std::string("echo $$ > ") + kDialerPid + "; exec " +
                       ProgramCommand(arguments) + " 2> " + kStderr) +
            "; echo \"status=$?\"; read line",
        environment);
    ASSERT_TRUE(tmux_->Started());
    ASSERT_TRUE(PassTheTitle(*tmux_, FirstMenu::Dialer));
  }

  // Both boards marked, then BEGIN DIALING: the second answers.
  void DialBothBoards() {
    tmux_->Send("Enter");
    tmux_->Send("Down");
    tmux_->Send("Enter");
    tmux_->Send("End");
    tmux_->Send("Enter");
  }

  int Ended() { return ShownStatus(*tmux_); }

  // The process that the dialer's PID now is: its name, as the system has it.
  std::string ProcessNow() const {
    const std::string pid = ReadFile(kDialerPid);
    std::string name = ReadFile("/proc/" + pid.substr(0, pid.find('\n')) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // Types `text` and Enter, and waits until the simulator has it.
  void TypeToTheBoard(const std::string& text) {
    tmux_->Type(text);
    tmux_->Send("Enter");
    EXPECT_TRUE(tmux_->WaitUntil([&] {
      return ReadSimLog(kSimLog).Received().find(text + "\r") != std::string::npos;
    })) << ReadFile(kSimLog);
  }

  SimProcess sim_;
  std::unique_ptr<TmuxSession> tmux_;
};

// The README's demo with --then: the call handed to picocom on the
// simulator's line, which stays open from the dialer to picocom and up after
// picocom has gone.
TEST_F(HandOffEndToEnd, PicocomTakesTheCallOverWithTheLineUpThroughout) {
  const std::string picocom = Installed("picocom");
  if (picocom.empty()) GTEST_SKIP() << "picocom is not installed";
  Prepare();
  StartDialer(
      "--then " + ShellQuote("picocom -q --noreset -b \"$KESTRAVO_SPEED\" \"$KESTRAVO_LINE\""),
      {"KESTRAVO_COM1=" + Dir() + "/" + kLine});
  DialBothBoards();
  // What the board said at the connection reaches the terminal.
  ASSERT_TRUE(tmux_->WaitFor(kBanner)) << tmux_->Capture();
  EXPECT_NE(tmux_->Capture().find("Welcome to Bravo Board"), std::string::npos) << tmux_->Capture();
  // picocom runs in the dialer's place, with its PID.
  ASSERT_TRUE(tmux_->WaitUntil([&] { return ProcessNow() == "picocom"; })) << ProcessNow();
  // The keys typed reach the board, whose echo reaches the terminal.
  TypeToTheBoard("hello board");
  EXPECT_TRUE(tmux_->WaitFor("hello board")) << tmux_->Capture();
  // Between the two programs the line was neither closed nor hung up.
  EXPECT_EQ(Closings(EventsAfterTheConnection(ReadSimLog(kSimLog))), std::vector<std::string>{});

  // Ctrl-A Ctrl-X: picocom ends, the line stays up.
  tmux_->Send("C-a");
  tmux_->Send("C-x");
  EXPECT_EQ(Ended(), kStatusCallUp);
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
  const SimLog log = ReadSimLog(kSimLog);
  EXPECT_EQ(Closings(EventsAfterTheConnection(log)), std::vector<std::string>{"closed hupcl=off"});
  EXPECT_FALSE(log.HasEvent("closed hupcl=on"));
  EXPECT_EQ(LastState(log), "state Connected");
  EXPECT_EQ(ReadFile(kStderr), "kestravo: Bravo Board answered on " + Dir() + "/" + kLine +
                                   " at 2400 7E1; the line is up.\n");
}

// Over ser2net with RFC 2217: the dialer's connection ends as it does at the
// end, and miniterm connects anew to the call, the board's banner already
// written out by the dialer.
TEST_F(HandOffEndToEnd, MinitermOverSer2netTakesTheCallOver) {
  const std::string python = PythonWithSerial();
  if (python.empty()) GTEST_SKIP() << "python3-serial is not installed";
  if (Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
  Prepare();
  // ser2net's closing puts back the settings it found: HUPCL cleared first,
  // as the README says, so that its closing keeps DTR up.
  ASSERT_TRUE(ClearHangUpOnClose(sim_.LinePath()));
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
  Ser2netProcess ser2net;
  ASSERT_TRUE(ser2net.Start(Ser2netAccepter::Rfc2217, sim_.LinePath(), Dir())) << ser2net.Output();

  // As the README gives it: pyserial takes ser2net's answer to its
  // flow-control setting for a refusal unless told to let it be.
  StartDialer("--then " +
              ShellQuote(python + " -m serial.tools.miniterm"
                                  " \"rfc2217://${KESTRAVO_LINE#rfc2217:}?ign_set_control\""
                                  " \"$KESTRAVO_SPEED\"") +
              " " + ser2net.LineName());
  DialBothBoards();
  ASSERT_TRUE(tmux_->WaitFor(kBanner)) << tmux_->Capture() << ReadFile(kStderr);
  // miniterm says on standard error that it has the line.
  ASSERT_TRUE(tmux_->WaitUntil([] {
    return ReadFile(kStderr).find("--- Miniterm on rfc2217://") != std::string::npos;
  })) << tmux_->Capture()
      << ReadFile(kStderr);
  TypeToTheBoard("hello board");
  EXPECT_TRUE(tmux_->WaitFor("hello board")) << tmux_->Capture();
  // Ctrl-] ends miniterm.
  tmux_->Send("C-]");
  EXPECT_EQ(Ended(), kStatusCallUp);
  const SimLog log = ReadSimLog(kSimLog);
  EXPECT_FALSE(log.HasEvent("closed hupcl=on"));
  EXPECT_EQ(LastState(log), "state Connected");
  EXPECT_NE(ReadFile(kStderr).find("kestravo: Bravo Board answered on " + ser2net.LineName() +
                                   " at 2400 7E1; the line is up.\n"),
            std::string::npos)
      << ReadFile(kStderr);
}

// A command that cannot start: the message says so, and the line was left
// up, by the dialer's own look-up or by the shell's.
TEST_F(HandOffEndToEnd, ACommandThatCannotStartIsToldAndTheLineStaysUp) {
  struct Case {
    const char* name;
    std::string command;
    std::string told;  // on standard error
  };
  const std::vector<Case> cases = {
      {"not on the PATH", "no-such-terminal-program \"$KESTRAVO_LINE\"",
       "kestravo: the command after --then cannot start: no-such-terminal-program is not found on "
       "the PATH. The line is still up"},
      {"not found by the shell", "true; no-such-terminal-program",
       "kestravo: 1: no-such-terminal-program: not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    StartDialer("--then " + ShellQuote(c.command) + " " + Dir() + "/" + kLine);
    DialBothBoards();
    EXPECT_EQ(Ended(), kStatusNotFound);
    const std::string told = ReadFile(kStderr);
    EXPECT_NE(told.find("kestravo: Bravo Board answered on"), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
    const SimLog log = ReadSimLog(kSimLog);
    EXPECT_EQ(Closings(EventsAfterTheConnection(log)),
              std::vector<std::string>{"closed hupcl=off"});
    EXPECT_EQ(LastState(log), "state Connected");
    tmux_.reset();
    sim_.Stop(SIGTERM);
  }
}

// The exit status tells a wrapper what happened; without --then the program
// ends with the screen cleared and nothing printed.
TEST_F(HandOffEndToEnd, TheExitStatusSaysWhetherACallIsUp) {
  struct Case {
    const char* name;
    std::string line;  // KESTRAVO_COM1
    bool dial;         // both boards dialed; else Esc at the dial menu
    int status;
  };
  const std::vector<Case> cases = {
      {"connected", kLine, true, kStatusCallUp},
      {"left without a call", kLine, false, kStatusNoCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    StartDialer("dial", {"KESTRAVO_COM1=" + Dir() + "/" + c.line});
    if (c.dial) {
      DialBothBoards();
    } else {
      tmux_->Send("Escape");
    }
    EXPECT_EQ(Ended(), c.status);
    EXPECT_EQ(ReadFile(kStderr), "");
    // Only the shell's line on the screen: nothing of the board's.
    const std::string screen = tmux_->Capture();
    EXPECT_EQ(screen.rfind("status=", 0), 0u) << screen;
    EXPECT_EQ(screen.find("Welcome"), std::string::npos) << screen;
    tmux_.reset();
    sim_.Stop(SIGTERM);
  }
  // An error: a line that is not there.
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  tmux_ = std::make_unique<TmuxSession>(
      Dir(), ProgramCommand("/nonexistent/ttyS9") + "; echo \"status=$?\"; read line");
  ASSERT_TRUE(tmux_->Started());
  EXPECT_EQ(Ended(), 1);
}

// An argument that names a line dials on it, whatever KESTRAVO_COM1 says.
TEST_F(HandOffEndToEnd, ALineNamedOnTheCommandLineIsDialedOn) {
  Prepare();
  StartDialer(sim_.LinePath(), {"KESTRAVO_COM1=/nonexistent/ttyS9"});
  DialBothBoards();
  EXPECT_EQ(Ended(), kStatusCallUp);
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
  EXPECT_EQ(ReadSimLog(kSimLog).Received(), "GUEST: 101;PW\rD 5551001\rD 5551002\r");
}

}  // namespace
}  // namespace kestravo::test::e2e
