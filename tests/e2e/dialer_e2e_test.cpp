// The dialer run for real in a terminal against the network simulator on a
// pseudo-terminal: what it sends is read back from the simulator's log byte
// for byte, what it shows from the terminal, and how it leaves the line from
// the simulator's events.

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

namespace kestravo::test::e2e {
namespace {

constexpr char kLine[] = "line";
constexpr char kSimLog[] = "sim.log";
constexpr char kScenario[] = "scenario.txt";
constexpr char kDialerPid[] = "dialer.pid";

struct Board {
  std::string name;
  double number;
  int16_t port;
};

const Board kAlpha{"Alpha", 5551001, 101};
const Board kBravo{"Bravo", 5551002, 202};
const Board kCharlie{"Charlie", 5551003, 303};
const Board kDelta{"Delta", 5551004, 202};

std::string Login(const std::string& port) {
  return "GUEST:" + port + ";PW\r";
}
std::string Dial(const Board& board) {
  return "D " + std::to_string(static_cast<long>(board.number)) + "\r";
}
std::string Port(const Board& board) {
  return " " + std::to_string(board.port);
}

class DialerEndToEnd : public EndToEnd {
 protected:
  // The boards in KESTRAVO.DAT in this order, a configuration at `baud` with
  // the Starlink password `password`, the services list, and the simulator
  // started with the scenario (its account GUEST and PW) and `simOptions`.
  void Prepare(const std::vector<Board>& boards, const std::string& scenario,
               const std::string& baud = "2400", const std::string& password = "PW",
               const std::vector<std::string>& simOptions = {}) {
    CopyMenuFile();
    std::string bytes;
    for (const Board& b : boards) bytes += EncodeEntry(BbsEntry{b.name, b.number, "CITY", b.port});
    WriteFile(kDirectoryFile, bytes);
    WriteFile(kConfigFile,
              "COM1:\r\n" + baud + "\r\nGUEST\r\n" + password + "\r\nN\r\nHANDLE\r\nGPW\r\n");
    WriteFile("STARLINK.MNU", "GA  Galaxy\r\nXX  Closed service\r\n");
    WriteFile(kScenario, scenario);
    std::vector<std::string> arguments = {"--pty-link", kLine,   "--scenario",    kScenario,
                                          "--log",      kSimLog, "--reopen-wait", "60000"};
    arguments.insert(arguments.end(), simOptions.begin(), simOptions.end());
    ASSERT_TRUE(sim_.Start(arguments)) << sim_.Stderr();
  }

  // The dialer in a terminal, on the simulator's line, past its title; its
  // process id in kDialerPid.
  void StartDialer() {
    std::remove(kDialerPid);
    tmux_ = std::make_unique<TmuxSession>(
        Dir(),
        "sh -c " +
            ShellQuote(std::string("echo $$ > ") + kDialerPid + "; exec " +
                       ProgramCommand("dial")) +
            "; echo \"status=$?\"; read line",
        std::vector<std::string>{"KESTRAVO_COM1=" + Dir() + "/" + kLine});
    ASSERT_TRUE(tmux_->Started());
    ASSERT_TRUE(PassTheTitle(*tmux_, FirstMenu::Dialer));
  }

  // Marks the entries numbered (from 1) in this order, then BEGIN DIALING.
  void MarkAndDial(const std::vector<int>& entries) {
    int at = 1;
    for (int entry : entries) {
      for (; at < entry; ++at) tmux_->Send("Down");
      for (; at > entry; --at) tmux_->Send("Up");
      tmux_->Send("Enter");
    }
    tmux_->Send("End");
    tmux_->Send("Enter");
  }

  // The program's end: its status, then the line as the simulator saw it.
  int Ended() { return ShownStatus(*tmux_); }

  // The dialer's process id, once it has written it.
  pid_t DialerPid() const {
    std::string text;
    tmux_->WaitUntil([&] {
      text = ReadFile(kDialerPid);
      return !text.empty() && text.back() == '\n';
    });
    return static_cast<pid_t>(std::atoi(text.c_str()));
  }

  // Whether the simulator has written `text` in one write, and `then` in a
  // later one when given.
  static bool SimWrote(const std::string& text, const std::string& then = "") {
    const std::vector<std::string> writes = ReadSimLog(kSimLog).Writes();
    for (size_t i = 0; i < writes.size(); ++i) {
      if (writes[i] != text) continue;
      if (then.empty()) return true;
      for (size_t j = i + 1; j < writes.size(); ++j)
        if (writes[j] == then) return true;
    }
    return false;
  }

  // The simulator's log once the dialer has closed the line.
  SimLog LineAfterTheEnd() {
    EXPECT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
    return ReadSimLog(kSimLog);
  }

  // The line was left up: closed without hang-up, nothing sent after the
  // last of `sent`.
  static void ExpectLineLeftUp(const SimLog& log, const std::string& sent) {
    EXPECT_EQ(log.Received(), sent);
    EXPECT_FALSE(log.HasEvent("closed hupcl=on"));
    const std::vector<std::string> events = log.Events();
    ASSERT_FALSE(events.empty());
    bool closedLast = false;
    for (const std::string& e : events)
      if (e.rfind("closed", 0) == 0) closedLast = e == "closed hupcl=off";
    EXPECT_TRUE(closedLast);
  }

  SimProcess sim_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(DialerEndToEnd, RotationThroughThreeBoardsWrapsToTheFirst) {
  Prepare({kAlpha, kBravo, kCharlie},
          "5551001 busy,connect delay=50\n5551002 busy delay=50\n5551003 no-answer delay=50\n");
  StartDialer();
  MarkAndDial({1, 2, 3});
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(), Login(Port(kAlpha)) + Dial(kAlpha) + "L\r" +
                                          Login(Port(kBravo)) + Dial(kBravo) + "L\r" +
                                          Login(Port(kCharlie)) + Dial(kCharlie) + "L\r" +
                                          Login(Port(kAlpha)) + Dial(kAlpha));
}

TEST_F(DialerEndToEnd, NeighboursOnOnePortAreDialedWithoutLoggingOut) {
  Prepare({kBravo, kDelta}, "5551002 busy delay=50\n5551004 connect delay=50\n");
  StartDialer();
  MarkAndDial({1, 2});
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(), Login(Port(kBravo)) + Dial(kBravo) + Dial(kDelta));
}

TEST_F(DialerEndToEnd, OneBoardIsRedialed) {
  Prepare({kAlpha}, "5551001 busy,out-of-ports,connect-lower delay=50\n");
  StartDialer();
  MarkAndDial({1});
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(), Login(Port(kAlpha)) + Dial(kAlpha) + "R\rR\r");
}

TEST_F(DialerEndToEnd, Bps1200FollowsEveryLoginButNoDialOnAPortLoggedIn) {
  Prepare({kAlpha, kBravo, kDelta},
          "5551001 busy delay=50\n5551002 thru-net delay=50\n5551004 connect delay=50\n", "1200");
  StartDialer();
  MarkAndDial({1, 2, 3});
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(), Login(Port(kAlpha)) + "BPS 1200\r" + Dial(kAlpha) + "L\r" +
                                          Login(Port(kBravo)) + "BPS 1200\r" + Dial(kBravo) +
                                          Dial(kDelta));
}

TEST_F(DialerEndToEnd, F1ReturnsToTheMenuOnlyAfterTheFailureAndPromptWithEveryMarkGone) {
  Prepare({kAlpha, kBravo}, "5551001 busy delay=1500\n5551002 connect delay=50\n");
  StartDialer();
  MarkAndDial({1, 2});
  ASSERT_TRUE(tmux_->WaitFor("Dialing Alpha in CITY")) << tmux_->Capture();
  tmux_->Send("F1");
  ASSERT_TRUE(tmux_->WaitFor("Aborting dial sequence")) << tmux_->Capture();
  // The attempt goes on until it fails; then the menu, without marks.
  ASSERT_TRUE(tmux_->WaitFor("BEGIN DIALING", 15000)) << tmux_->Capture();
  const std::string menu = tmux_->Capture();
  EXPECT_EQ(menu.find(" *"), std::string::npos) << menu;
  EXPECT_NE(menu.find("[ESC=Exit Kestravo]"), std::string::npos) << menu;
  const SimLog log = ReadSimLog(kSimLog);
  EXPECT_EQ(log.Received(), Login(Port(kAlpha)) + Dial(kAlpha) + std::string("\0\x3B", 2) + "L\r");
  EXPECT_TRUE(log.HasEvent("dial 5551001 busy"));
  tmux_->Send("Escape");
  EXPECT_EQ(Ended(), kStatusNoCall);
}

TEST_F(DialerEndToEnd, AConnectionAfterF1StillEndsConnected) {
  Prepare({kAlpha, kBravo}, "5551001 connect delay=1500\n");
  StartDialer();
  MarkAndDial({1, 2});
  ASSERT_TRUE(tmux_->WaitFor("Dialing Alpha in CITY")) << tmux_->Capture();
  tmux_->Send("F1");
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(),
                   Login(Port(kAlpha)) + Dial(kAlpha) + std::string("\0\x3B", 2));
}

TEST_F(DialerEndToEnd, EscLeavesFromEachWaitWithTheLineUp) {
  struct Case {
    const char* wait;
    std::string scenario;
    std::vector<std::string> simOptions;
    std::string shown;  // what the terminal shows once the wait has begun
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"awaiting the result",
       "5551001 silent\n",
       {},
       "Outdial port 101 ready",
       Login(" 101") + Dial(kAlpha)},
      // Logged out for the next board, the network asks for the login with a
      // prompt the dialer does not know, so it waits on.
      {"awaiting a prompt",
       "5551001 busy delay=50\n",
       {"--prompt", "Login?"},
       "Logged out",
       Login(" 101") + Dial(kAlpha) + "L\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    Prepare({kAlpha, kBravo}, c.scenario, "2400", "PW", c.simOptions);
    StartDialer();
    MarkAndDial({1, 2});
    ASSERT_TRUE(tmux_->WaitFor(c.shown)) << tmux_->Capture();
    tmux_->Send("Escape");
    EXPECT_EQ(Ended(), kStatusNoCall);
    ExpectLineLeftUp(LineAfterTheEnd(), c.sent);
    EXPECT_EQ(tmux_->PaneFormat("#{alternate_on}"), "0");
    tmux_.reset();
    sim_.Stop(SIGTERM);
  }
}

// The outdial prompt in the failure's own write: it is found at once and the
// next board is dialed.
TEST_F(DialerEndToEnd, APromptInTheFailuresOwnWriteIsFoundAtOnce) {
  Prepare({kAlpha, kBravo}, "5551001 busy same-write delay=50\n5551002 connect delay=50\n");
  StartDialer();
  MarkAndDial({1, 2});
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(),
                   Login(Port(kAlpha)) + Dial(kAlpha) + "L\r" + Login(Port(kBravo)) + Dial(kBravo));
}

// The dialer stopped while the network answers: the failure and the prompt
// after it wait on the line and come in one read once it goes on.
TEST_F(DialerEndToEnd, AStopAcrossAFailureStillDialsTheNextBoard) {
  Prepare({kBravo, kDelta}, "5551002 busy delay=2000\n5551004 connect delay=50\n");
  StartDialer();
  const pid_t dialer = DialerPid();
  ASSERT_GT(dialer, 0);
  MarkAndDial({1, 2});
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "dial 5551002 busy")) << ReadFile(kSimLog);
  ASSERT_EQ(kill(dialer, SIGSTOP), 0);
  const std::string failure = "\r\nCall failed: busy\r\n";
  ASSERT_FALSE(SimWrote(failure)) << "the failure came before the stop\n" << ReadFile(kSimLog);
  EXPECT_TRUE(tmux_->WaitUntil([&] { return SimWrote(failure, "\r\n>"); })) << ReadFile(kSimLog);
  ASSERT_EQ(kill(dialer, SIGCONT), 0);
  EXPECT_EQ(Ended(), kStatusCallUp);
  ExpectLineLeftUp(LineAfterTheEnd(), Login(Port(kBravo)) + Dial(kBravo) + Dial(kDelta));
}

// A wrong password: the network answers the login with its login prompt. The
// dialer says so and goes back to the dial menu, and sends nothing more: not
// the next board's login with the same password.
TEST_F(DialerEndToEnd, ALoginTheNetworkRefusesIsToldAndNothingMoreIsSent) {
  Prepare({kAlpha, kBravo}, "", "2400", "WRONG");
  StartDialer();
  MarkAndDial({1, 2});
  ASSERT_TRUE(tmux_->WaitFor("The network asked for the login again")) << tmux_->Capture();
  ASSERT_TRUE(tmux_->WaitFor("Press any key.")) << tmux_->Capture();
  const std::string told = Unwrapped(tmux_->Capture());
  EXPECT_NE(told.find("Check user name and password in the maintenance facility's CONFIGURATION."),
            std::string::npos)
      << told;
  tmux_->Send("Space");
  ASSERT_TRUE(tmux_->WaitFor("BEGIN DIALING")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForGone(" *")) << tmux_->Capture();
  tmux_->Send("Escape");
  EXPECT_EQ(Ended(), kStatusNoCall);
  const SimLog log = LineAfterTheEnd();
  ExpectLineLeftUp(log, "GUEST: 101;WRONG\r" + Dial(kAlpha));
  for (const std::string& e : log.Events()) EXPECT_NE(e.rfind("dial ", 0), 0u) << e;
}

TEST_F(DialerEndToEnd, TheServicesDialogueKeepsTheLineOpenForEightBitsAndAnswersTheLogin) {
  Prepare({kAlpha}, "");
  StartDialer();
  ASSERT_TRUE(OpenTheServicesMenu(*tmux_));
  tmux_->Send("Enter");  // GA
  EXPECT_EQ(Ended(), kStatusCallUp);
  const SimLog log = LineAfterTheEnd();
  EXPECT_EQ(log.Received(), "GUEST;PW\rGA\r\rY\rHANDLE\rGPW\r");
  // After ON LINE only the settings changed: the line was opened once and
  // closed once, at the end, keeping DTR up. (A pseudo-terminal keeps 8 data
  // bits whatever is asked, so the frame itself is not seen here.)
  std::vector<std::string> closings;
  for (const std::string& e : log.Events())
    if (e.rfind("closed", 0) == 0 || e == "opened") closings.push_back(e);
  EXPECT_EQ(closings, (std::vector<std::string>{"opened", "closed hupcl=off"}));
}

TEST_F(DialerEndToEnd, AServiceNotAvailableBringsTheDialMenuBackWithoutMarks) {
  Prepare({kAlpha}, "");
  StartDialer();
  tmux_->Send("Enter");  // a mark, to see it go
  ASSERT_TRUE(tmux_->WaitFor(" *")) << tmux_->Capture();
  ASSERT_TRUE(OpenTheServicesMenu(*tmux_));
  tmux_->Send("Down");
  tmux_->Send("Enter");  // XX
  ASSERT_TRUE(tmux_->WaitFor("BEGIN DIALING")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitForGone(" *")) << tmux_->Capture();
  const SimLog log = ReadSimLog(kSimLog);
  EXPECT_EQ(log.Received(), "GUEST;PW\rXX\rQ\r");
  tmux_->Send("Escape");
  EXPECT_EQ(Ended(), kStatusNoCall);
}

TEST_F(DialerEndToEnd, ALineThatGoesAwayIsToldAndEscStillLeaves) {
  Prepare({kAlpha}, "5551001 silent\n");
  StartDialer();
  MarkAndDial({1});
  ASSERT_TRUE(tmux_->WaitFor("Outdial port 101 ready")) << tmux_->Capture();
  sim_.Stop(SIGKILL);  // the master closes: the device is gone
  ASSERT_TRUE(tmux_->WaitFor("The line has gone")) << tmux_->Capture();
  tmux_->Send("Escape");
  EXPECT_EQ(Ended(), kStatusNoCall);
}

}  // namespace
}  // namespace kestravo::test::e2e
