#include "screens/dial_sequence.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::Record;
using test::RowSlice;

// What the network says, as the simulator and the real network word it.
const std::string kPortReady = "\r\nOutdial port ready\r\n>";
const std::string kBusy = "\r\nCall failed: busy\r\n";
const std::string kPrompt = "\r\n>";
const std::string kLoggedOut = "\r\nLogged out\r\nlog in: ";
const std::string kConnect = "\r\nConnect 2400\r\n";

struct Board {
  std::string name;
  double number;
  std::string city;
  int16_t port;
};

class DialSequenceTest : public test::ScreenRunner {
 protected:
  // Boards in KESTRAVO.DAT, loaded, and marked in the order given (entry
  // numbers from 1); the line open at `baud`; the login prefix control-X
  // control-R.
  void Start(const std::vector<Board>& boards, const std::vector<int>& marks,
             const std::string& baud = "2400") {
    std::string bytes;
    for (const Board& b : boards) bytes += Record(b.name, b.number, b.city, b.port);
    test::WriteFile("KESTRAVO.DAT", bytes);
    Fresh();
    Program& p = program();
    p.config.StarlinkUser = "GUEST";
    p.config.StarlinkPassword = "PW";
    p.LoginPrefix = "\x18\x12";
    session().OpenLine(baud);
    LoadDirectory(p.directory);
    for (int entry : marks) MarkEntry(p.queue, static_cast<int16_t>(entry));
  }

  // Runs the sequence through the dispatch loop until the program ends or
  // the dial menu is about to show again; the screens run. The script must
  // be used up exactly: a script that ran out gives an Esc, which ends the
  // program as a connection does.
  std::vector<Screen> Dial() { return RunUntil(Screen::DialSequence, Screen::DialMenu); }
  const std::vector<Screen> kConnected = {Screen::DialSequence, Screen::ExitProgram};
  const std::vector<Screen> kAborted = {Screen::DialSequence, Screen::ResetDialMenu};

  static std::string Login(const std::string& port) { return "\x18\x12GUEST:" + port + ";PW\r"; }
};

const Board kAlpha{"Alpha", 5551001, "ALBANY", 101};
const Board kBravo{"Bravo", 5551002, "BOSTON", 202};
const Board kCharlie{"Charlie", 5551003, "CHICAGO", 303};
const Board kDelta{"Delta", 5551004, "DALLAS", 202};

TEST_F(DialSequenceTest, RotatesThroughTheQueueLoggingInAgainForEachPort) {
  Start({kAlpha, kBravo, kCharlie}, {1, 2, 3});
  // Three failures, then the network asks for a login again and the fourth
  // attempt, slot 1 again, connects.
  for (int i = 0; i < 3; ++i)
    console().Arrives(kPortReady).Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);
  console().Arrives(kPortReady).Arrives(kConnect);

  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + "L\r" +      //
                             Login(" 202") + "D 5551002\r" + "L\r" +  //
                             Login(" 303") + "D 5551003\r" + "L\r" +  //
                             Login(" 101") + "D 5551001\r");
  EXPECT_EQ(program().queue.Position, 1);
  // The connected end: nothing hung up, the line left for the user.
  EXPECT_FALSE(port().IsOpen());
  EXPECT_TRUE(port().closedKeepingLine);
}

// The call the program ends with, for the exit status and the hand-off:
// the board that answered and what came from the connection's line on.
TEST_F(DialSequenceTest, AConnectionIsTheCallTheProgramEndsWith) {
  for (const bool handOff : {false, true}) {
    SCOPED_TRACE(handOff ? "a hand-off follows" : "no hand-off");
    Start({kAlpha, kBravo}, {2});
    program().handOff = handOff;
    console().Arrives(kPortReady).Arrives("\r\nConnect 2400\r\n\r\nWelcome to Bravo\r\n");
    EXPECT_EQ(Dial(), kConnected);
    const CallUp& call = program().call;
    EXPECT_TRUE(call.up);
    EXPECT_EQ(call.board, "Bravo");
    EXPECT_FALSE(call.eightBits);
    EXPECT_EQ(call.text, "Connect 2400\r\n\r\nWelcome to Bravo\r\n");
    // The line is left open for the hand-off, or closed keeping it up.
    EXPECT_EQ(port().IsOpen(), handOff);
    EXPECT_EQ(port().closedKeepingLine, !handOff);
  }
}

// Esc is no call, whatever the wait.
TEST_F(DialSequenceTest, EscLeavesWithoutACall) {
  Start({kAlpha}, {1});
  program().handOff = true;
  console().Arrives(kPortReady).Key(kEsc);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_FALSE(program().call.up);
  EXPECT_FALSE(port().IsOpen());
  EXPECT_TRUE(port().closedKeepingLine);
}

TEST_F(DialSequenceTest, TheDialingLineAndTheTerminalColours) {
  Start({{"  Night Owl", 5551001, "BOSTON MA", 101}}, {1});
  console().Arrives("\r\nOutdial port ready\r\n>").Arrives(kConnect);
  Dial();
  // The screen as the connection arrived.
  const ScreenImage& seen = console().Waits().back();
  // The name keeps its leading blanks and loses its trailing ones; the city
  // is shown as stored, blanks and all.
  const std::string dialing = "Dialing   Night Owl in BOSTON MA                ";
  EXPECT_EQ(RowSlice(seen, 1, 1, static_cast<int>(dialing.size())), dialing);
  EXPECT_EQ(test::RunOf(seen, 1, 1, 0x4F), static_cast<int>(dialing.size()));
  EXPECT_EQ(seen.At(1, static_cast<int>(dialing.size()) + 1).attr, 0x17);
  EXPECT_EQ(RowSlice(seen, 4, 1, 19), "Outdial port ready ");
  EXPECT_EQ(seen.At(4, 1).attr, 0x17);
  EXPECT_EQ(RowSlice(seen, 5, 1, 2), "> ");
}

TEST_F(DialSequenceTest, PortZeroAndNumberZeroSendNothingForThem) {
  Start({{"Zero", 0, "NOWHERE", 0}}, {1});
  console().Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login("") + "D\r");
  EXPECT_EQ(port().sent.substr(2), "GUEST:;PW\rD\r");
}

TEST_F(DialSequenceTest, BpsFollowsEveryLoginAt1200ButNoSamePortDial) {
  Start({kAlpha, kBravo, kDelta}, {1, 2, 3}, "1200");
  console().Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);  // Alpha: log out
  console().Arrives(kBusy).Arrives(kPrompt);                      // Bravo: Delta on port 202
  console().Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 101") + "BPS 1200\r" + "D 5551001\r" + "L\r" +  //
                             Login(" 202") + "BPS 1200\r" + "D 5551002\r" + "D 5551004\r");
}

TEST_F(DialSequenceTest, NeighboursOnOnePortAndTheWrapAreDialedWithoutLoggingOut) {
  // Slots: Bravo (202), Delta (202), Alpha (101), Bravo (202) again. After
  // the last slot the first follows on the same port, across the wrap.
  Start({kAlpha, kBravo, kCharlie, kDelta}, {2, 4, 1, 2});
  console().Arrives(kBusy).Arrives(kPrompt);                      // Bravo, then Delta on 202
  console().Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);  // Delta, log out for Alpha
  console().Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);  // Alpha, log out for Bravo
  console().Arrives(kBusy).Arrives(kPrompt);                      // Bravo, wrap: Bravo on 202
  console().Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 202") + "D 5551002\r" + "D 5551004\r" + "L\r" +  //
                             Login(" 101") + "D 5551001\r" + "L\r" +              //
                             Login(" 202") + "D 5551002\r" + "D 5551002\r");
  EXPECT_EQ(program().queue.Position, 1);
}

TEST_F(DialSequenceTest, OneEntryRedialsWithoutANewScreen) {
  Start({kAlpha}, {1});
  console().Arrives(kBusy).Arrives(kPrompt).Arrives(kBusy).Arrives(kPrompt).Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + "R\r" + "R\r");
  // One "Dialing" line for all three attempts.
  const ScreenImage& seen = console().Waits().back();
  EXPECT_EQ(RowSlice(seen, 1, 1, 14), "Dialing Alpha ");
  for (int r = 2; r <= kScreenRows; ++r) EXPECT_NE(RowSlice(seen, r, 1, 8), "Dialing ") << r;
}

// The answer to a redial or to the next dial on the same port is what the
// network says after the command went out: a failure that came after the
// prompt, in its read, is not it. (A connection anywhere in the failure's
// read is a connection: the result wait finds it first.)
TEST_F(DialSequenceTest, WhatCameWithThePromptIsNoAnswerToTheNextDial) {
  struct Case {
    const char* name;
    std::vector<Board> boards;  // each marked once, in this order
    std::string stale;          // after the prompt, in the failure's read
    std::string sentAfterDial;
  };
  const std::vector<Case> cases = {
      {"a failure before the redial", {kAlpha}, kBusy, "R\r"},
      {"a failure before the next dial", {kBravo, kDelta}, kBusy, "D 5551004\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> marks;
    for (size_t i = 1; i <= c.boards.size(); ++i) marks.push_back(static_cast<int>(i));
    Start(c.boards, marks);
    console().Arrives(kBusy + kPrompt + c.stale).Arrives("\r\nConnect 9600\r\n");
    EXPECT_EQ(Dial(), kConnected);
    const Board& first = c.boards[0];
    EXPECT_EQ(port().sent, Login(" " + std::to_string(first.port)) + "D " +
                               std::to_string(static_cast<long>(first.number)) + "\r" +
                               c.sentAfterDial);
    const CallUp& call = program().call;
    EXPECT_TRUE(call.up);
    EXPECT_EQ(call.board, c.boards.back().name);
    EXPECT_EQ(call.text, "Connect 9600\r\n");
  }
}

TEST_F(DialSequenceTest, WhatCountsAsAConnection) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;
    std::string sentAfterDial;  // what follows the first dial command
  };
  const std::vector<Case> cases = {
      {"capital first letter", {"\r\nConnect 2400\r\n"}, ""},
      {"small first letter", {"connect 1200"}, ""},
      {"word split over two reads", {"\r\nCon", "nect 2400"}, ""},
      {"connection and failure word in one read", {"busy\r\nConnect 2400"}, ""},
      // All capitals is not a connection: the sequence waits on, and the
      // failure that follows sends it on to the next attempt.
      {"all capitals", {"\r\nCONNECT 2400\r\n", kBusy, kPrompt, "Connect"}, "R\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({kAlpha}, {1});
    for (const std::string& a : c.arrivals) console().Arrives(a);
    EXPECT_EQ(Dial(), kConnected);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + c.sentAfterDial);
  }
}

// Every way the network words a failed call ends the attempt: the next
// board follows at the network's login prompt. Text with none of the words
// (a ringing note) waits on for the result.
TEST_F(DialSequenceTest, EveryFailureTheNetworkReportsEndsTheAttempt) {
  for (const std::string failure : {
           "\r\nCall failed: busy\r\n",
           "\r\nCall failed: no answer\r\n",
           "\r\nNumber out of service.\r\n",
           "\r\nCall failed for unknown reason\r\n",
           "\r\nCall dropped: no line activity\r\n",
           "\r\nCannot complete call thru net\r\n",
           "\r\nAll outdials out of ports\r\n",
       }) {
    SCOPED_TRACE(failure);
    Start({kAlpha, kBravo}, {1, 2});
    console().Arrives("\r\nRinging\r\n").Arrives(failure).Arrives(kPrompt).Arrives(kLoggedOut);
    console().Arrives(kConnect);
    EXPECT_EQ(Dial(), kConnected);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + "L\r" + Login(" 202") + "D 5551002\r");
    EXPECT_EQ(program().call.board, "Bravo");
  }
}

// A failure word takes with it only the text up to its end: a prompt that
// came in the same read is found at once, and one that came before the
// failure does not count.
TEST_F(DialSequenceTest, APromptInTheReadOfTheFailureIsFoundAtOnce) {
  struct Case {
    const char* name;
    std::vector<Board> boards;  // each marked once, in this order
    std::vector<std::string> arrivals;
    std::string sentAfterDial;
  };
  const std::string toBravo = "L\r" + Login(" 202") + "D 5551002\r";
  const std::vector<Case> cases = {
      {"log out for the next port",
       {kAlpha, kBravo},
       {kBusy + kPrompt, kLoggedOut, kConnect},
       toBravo},
      {"ready, failure and prompt in one read",
       {kAlpha, kBravo},
       {kPortReady + kBusy + kPrompt, kLoggedOut, kConnect},
       toBravo},
      {"the ready prompt before the failure is not its prompt",
       {kAlpha, kBravo},
       {kPortReady + kBusy, kPrompt, kLoggedOut, kConnect},
       toBravo},
      {"the next board on the same port",
       {kBravo, kDelta},
       {kBusy + kPrompt, kConnect},
       "D 5551004\r"},
      {"one board redialed", {kAlpha}, {kBusy + kPrompt, kConnect}, "R\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> marks;
    for (size_t i = 1; i <= c.boards.size(); ++i) marks.push_back(static_cast<int>(i));
    Start(c.boards, marks);
    for (const std::string& a : c.arrivals) console().Arrives(a);
    EXPECT_EQ(Dial(), kConnected);
    const Board& first = c.boards[0];
    EXPECT_EQ(port().sent, Login(" " + std::to_string(first.port)) + "D " +
                               std::to_string(static_cast<long>(first.number)) + "\r" +
                               c.sentAfterDial);
  }
}

TEST_F(DialSequenceTest, WhatTheLineHeldBeforeTheLoginIsThrownAway) {
  Start({kAlpha, kBravo}, {1, 2});
  // Waiting on the line when dialing starts: a failure and a prompt that no
  // attempt of this sequence brought.
  port().Arrive(kBusy + kPrompt);
  console().Arrives(kPortReady).Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r");
}

// A network that answers the login the moment its carriage return goes out,
// before the program has gone on: what it said before is thrown away, the
// answer is not.
TEST_F(DialSequenceTest, AnAnswerThatComesWithTheLoginsLastCharacterIsKept) {
  Start({kAlpha}, {1});
  port().Arrive("old text of the network\r\n");
  port().onWrite = [this](const std::string& sent) {
    if (sent == Login(" 101")) port().Arrive(kConnect);
  };
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(console().Starved(), 0) << "the answer was thrown away with what came before";
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r");
  EXPECT_TRUE(program().responses.Contains("Connect 2400"));
  EXPECT_FALSE(program().responses.Contains("old text"));
}

// A network that answers the login the moment it has it: the answer is
// the port's, shown, not thrown away with what came before the login.
TEST_F(DialSequenceTest, AnAnswerThatComesWithTheLoginIsKept) {
  Start({kAlpha}, {1});
  port().Arrive(kBusy + kPrompt);  // before the login: thrown away
  port().onWrite = [this](const std::string& sent) {
    if (sent.ends_with(";PW\r")) port().Arrive("\r\nOutdial port 101 ready\r\n>");
  };
  console().Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  const ScreenImage& seen = console().Waits().back();
  std::string screen;
  for (int row = 1; row <= kScreenRows; ++row) screen += RowSlice(seen, row, 1, kScreenCols) + "\n";
  EXPECT_NE(screen.find("Outdial port 101 ready"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Call failed"), std::string::npos) << screen;
}

TEST_F(DialSequenceTest, TheNameAndLoginPromptsBothStartTheNextLogin) {
  for (const char* prompt : {"log in:", "name:"}) {
    SCOPED_TRACE(prompt);
    Start({kAlpha, kBravo}, {1, 2});
    console().Arrives(kBusy).Arrives(std::string("\r\n") + prompt).Arrives(kConnect);
    EXPECT_EQ(Dial(), kConnected);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + Login(" 202") + "D 5551002\r");
  }
}

TEST_F(DialSequenceTest, F1StopsAfterTheNextFailureAndPromptAndEveryMarkGoes) {
  Start({kAlpha, kBravo}, {1, 2});
  const std::string before = program().directory.DisplayLines[1];
  program().directory.DisplayLines[1] += " *";
  console().Key(kF1Key).Arrives(kBusy).Arrives(kPrompt);
  EXPECT_EQ(Dial(), kAborted);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + std::string("\0\x3B", 2) + "L\r");
  EXPECT_EQ(program().queue.Length, 0);
  EXPECT_EQ(program().queue.Position, 0);
  EXPECT_EQ(program().AbortRequested, 0);
  EXPECT_EQ(program().directory.DisplayLines[1], before);
  // While it went on, the request stood on a line of its own below the empty
  // line after "Dialing", blinking, and what the network said followed it.
  const ScreenImage& seen = console().Waits().back();
  EXPECT_EQ(RowSlice(seen, 3, 1, 80), std::string(80, ' '));
  EXPECT_EQ(RowSlice(seen, 4, 1, 24), "Aborting dial sequence  ");
  EXPECT_EQ(test::RunOf(seen, 4, 1, 0xCF), 23);
  EXPECT_EQ(seen.At(4, 24).attr, 0x17);
  EXPECT_EQ(RowSlice(seen, 5, 1, 18), "Call failed: busy ");
}

// The keys the wait for the result reads itself go out as the pump's do: on
// a line that has stopped taking bytes the first waits out the send's
// time-out and those typed ahead are dropped with one notice, not each left
// to wait in turn; an Esc typed after them still ends the program.
TEST_F(DialSequenceTest, KeysTypedAheadOnALineThatTakesNothingAreDroppedAndEscStillLeaves) {
  Start({kAlpha}, {1});
  const std::string sent = Login(" 101") + "D 5551001\r";
  port().SetWriteRoom(static_cast<int>(sent.size()));
  console().Type(std::string(500, 'k')).Quiet().Key(kEsc);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, sent);
  EXPECT_EQ(port().waitedMs, kTransmitTimeOutMs);
  int notices = 0;
  ASSERT_FALSE(console().Waits().empty());
  const ScreenImage& seen = console().Waits().back();
  for (int r = 1; r <= kScreenRows; ++r)
    notices +=
        RowSlice(seen, r, 1, 80).find("499 keys typed ahead were dropped") != std::string::npos;
  EXPECT_EQ(notices, 1);
}

// A line that takes nothing (stalled, or paused by its server) before the
// login, or after it before the dial command: under the "Dialing" line the
// screen says once that the dialer's text did not go out, and Esc leaves.
TEST_F(DialSequenceTest, TheDialersTextThatTheLineDoesNotTakeIsTold) {
  struct Case {
    const char* name;
    int room;  // bytes the line takes before it stops
  };
  const std::string login = Login(" 101");
  for (const Case& c : {Case{"nothing at all", 0},
                        Case{"the login, not the dial command", static_cast<int>(login.size())}}) {
    SCOPED_TRACE(c.name);
    Start({kAlpha}, {1});
    port().SetWriteRoom(c.room);
    console().Quiet().Key(kEsc);
    EXPECT_EQ(Dial(), kConnected);
    EXPECT_EQ(port().sent, login.substr(0, static_cast<size_t>(c.room)));
    ASSERT_FALSE(console().Waits().empty());
    const ScreenImage& seen = console().Waits().back();
    EXPECT_EQ(RowSlice(seen, 1, 1, 22), "Dialing Alpha in ALBAN");
    int told = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      told += RowSlice(seen, r, 1, 80)
                  .find(
                      "The line took nothing for 2 s: the dialer's text did "
                      "not all go out. Esc leaves.") != std::string::npos;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(console().Starved(), 0);
  }
}

// The notice belongs to the attempt whose text did not go out: once the
// line takes again, the next dial on the same port, which goes out whole,
// is shown without it.
TEST_F(DialSequenceTest, AnUntakenLoginIsToldOnlyWithItsOwnDial) {
  Start({kBravo, kDelta}, {1, 2});
  const std::string login = Login(" 202");
  port().SetWriteRoom(static_cast<int>(login.size()) - 1);  // all but its carriage return
  console().Then([this] { port().SetWriteRoom(-1); });      // the line takes again
  console().Arrives(kBusy + kPrompt).Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, login.substr(0, login.size() - 1) + "D 5551004\r");
  const auto notices = [](const ScreenImage& seen) {
    int told = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      told += RowSlice(seen, r, 1, 80).find("the dialer's text did not all go out") !=
              std::string::npos;
    return told;
  };
  ASSERT_FALSE(console().Waits().empty());
  EXPECT_EQ(notices(console().Waits().front()), 1);
  EXPECT_EQ(RowSlice(console().Waits().front(), 1, 1, 13), "Dialing Bravo");
  const ScreenImage& last = console().Waits().back();
  EXPECT_EQ(RowSlice(last, 1, 1, 13), "Dialing Delta");
  EXPECT_EQ(notices(last), 0);
}

TEST_F(DialSequenceTest, F1AtTheLoginPromptAfterAFailureGoesBackToo) {
  Start({kAlpha, kBravo}, {1, 2});
  console().Key(kF1Key).Arrives(kBusy).Arrives(kLoggedOut);
  EXPECT_EQ(Dial(), kAborted);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + std::string("\0\x3B", 2));
}

TEST_F(DialSequenceTest, AConnectionAfterF1StillEndsConnected) {
  Start({kAlpha, kBravo}, {1, 2});
  console().Key(kF1Key).Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_TRUE(port().closedKeepingLine);
}

// Each pass reads a key and the pump reads another: an F1 the pump takes is
// the user's abort as much as one the pass takes, sent once and shown once.
TEST_F(DialSequenceTest, AnF1ThePumpReadsIsNotLost) {
  Start({kAlpha, kBravo}, {1, 2});
  // Two keys at once: the pass takes "x", the pump takes F1.
  console().Arrives("ringing").Type("x").Key(kF1Key).Arrives(kBusy).Arrives(kPrompt);
  EXPECT_EQ(Dial(), kAborted);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + "x" + std::string("\0\x3B", 2) + "L\r");
  int shown = 0;
  const ScreenImage& seen = console().Waits().back();
  for (int r = 1; r <= kScreenRows; ++r) shown += RowSlice(seen, r, 1, 9) == "Aborting ";
  EXPECT_EQ(shown, 1);
}

// F1 after the failure word and before its prompt is the same request: it
// goes to the line, shows once, and takes effect at that prompt.
TEST_F(DialSequenceTest, F1BetweenAFailureAndItsPromptStopsAtThatPrompt) {
  const std::string f1("\0\x3B", 2);
  struct Case {
    const char* name;
    std::vector<std::string> before, after;  // arrivals around the F1
    std::string sentAfterDial;
  };
  const std::vector<Case> cases = {
      {"before the outdial prompt", {kBusy}, {kPrompt}, f1 + "L\r"},
      // Logged out for the next port, F1 before the network's login prompt:
      // no next login.
      {"before the login prompt", {kBusy, kPrompt}, {kLoggedOut}, "L\r" + f1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({kAlpha, kBravo}, {1, 2});
    // A key queued right after line text is read in the pass that takes the
    // text; after a quiet wait it comes in a pass of its own.
    for (const std::string& a : c.before) console().Arrives(a);
    console().Quiet().Key(kF1Key);
    for (const std::string& a : c.after) console().Arrives(a);
    EXPECT_EQ(Dial(), kAborted);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + c.sentAfterDial);
    EXPECT_EQ(program().queue.Length, 0);
    EXPECT_EQ(program().AbortRequested, 0);
    int shown = 0;
    const ScreenImage& seen = console().Waits().back();
    for (int r = 1; r <= kScreenRows; ++r) shown += RowSlice(seen, r, 1, 9) == "Aborting ";
    EXPECT_EQ(shown, 1);
  }
}

// The network answers a wrong user name or password with its login prompt
// again. That is said, nothing more is sent (not the next board's login with
// the same password), and the dial menu comes back as after an abort.
TEST_F(DialSequenceTest, ALoginTheNetworkRefusesIsToldAndNotTriedAgain) {
  const std::string refused = "\r\nLogin refused: wrong user or password\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;
  };
  const std::vector<Case> cases = {
      {"log in:", {refused + "log in: "}},
      {"name:", {refused + "name: "}},
      {"the prompt in pieces", {refused + "log ", "in: "}},
      // The dial command that followed the login is refused too.
      {"a failure word after the prompt", {refused + "log in: busy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({kAlpha, kBravo}, {1, 2});
    program().directory.DisplayLines[1] += " *";
    for (const std::string& a : c.arrivals) console().Arrives(a);
    console().Quiet().Key(kEnter);  // the notice
    EXPECT_EQ(Dial(), kAborted);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r");
    EXPECT_EQ(program().queue.Length, 0);
    EXPECT_EQ(program().directory.DisplayLines[1].find(" *"), std::string::npos);
    // The notice over the terminal view, and beneath it the same words on
    // lines of their own after what the network said.
    ASSERT_FALSE(console().Snapshots().empty()) << "no notice waited for a key";
    const std::string shown = test::ScreenText(test::ScreenOf(console().Snapshots().back().image));
    for (const std::string line :
         {"The network asked for the login again: it refused the Starlink login.",
          "Check user name and password in the maintenance facility's CONFIGURATION."}) {
      size_t count = 0;
      for (size_t at = shown.find(line); at != std::string::npos; at = shown.find(line, at + 1))
        ++count;
      EXPECT_EQ(count, 2u) << line << "\n" << shown;
    }
    EXPECT_NE(shown.find("Press any key."), std::string::npos) << shown;
    EXPECT_EQ(program().tui.kit.WindowCount(), 0);
  }
}

// After a refusal the user may begin dialing again (the network may have
// let the account in again): the new sequence judges only what the network
// says to its own login, not the refusal still on the screen.
TEST_F(DialSequenceTest, DialingAgainAfterARefusalStartsAfresh) {
  Start({kAlpha, kBravo}, {1, 2});
  console().Arrives("\r\nLogin refused: wrong user or password\r\nlog in: ");
  console().Quiet().Key(kEnter);  // the notice
  ASSERT_EQ(Dial(), kAborted);
  MarkEntry(program().queue, 2);
  console().Arrives(kPortReady).Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + Login(" 202") + "D 5551002\r");
  EXPECT_TRUE(program().call.up);
  EXPECT_EQ(program().call.board, "Bravo");
}

// Only a login prompt with no failure word before it is a refusal: after a
// failure it asks for the next login, and a connection wins over both.
TEST_F(DialSequenceTest, ALoginPromptAfterAFailureOrWithAConnectionIsNoRefusal) {
  struct Case {
    const char* name;
    std::string arrival;
    std::string sentAfterDial;
    std::vector<Screen> run;
  };
  const std::vector<Case> cases = {
      {"failure then login prompt in one read",
       kBusy + "\r\nlog in: ", Login(" 202") + "D 5551002\r", kConnected},
      {"login prompt and connection", "\r\nlog in: \r\nConnect 2400", "", kConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({kAlpha, kBravo}, {1, 2});
    console().Arrives(c.arrival);
    if (!c.sentAfterDial.empty()) console().Arrives(kConnect);
    EXPECT_EQ(Dial(), c.run);
    EXPECT_EQ(port().sent, Login(" 101") + "D 5551001\r" + c.sentAfterDial);
    EXPECT_TRUE(port().closedKeepingLine);
  }
}

TEST_F(DialSequenceTest, EscLeavesFromEveryWaitWithTheLineUp) {
  struct Case {
    const char* wait;
    std::vector<std::string> arrivals;
  };
  const std::vector<Case> cases = {{"awaiting the result", {"ringing"}},
                                   {"awaiting a prompt", {kBusy}},
                                   {"awaiting a prompt after logging out", {kBusy, kPrompt}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    Start({kAlpha, kBravo}, {1, 2});
    for (const std::string& a : c.arrivals) console().Arrives(a);
    console().Key(kEsc);
    EXPECT_EQ(Dial(), kConnected);
    EXPECT_EQ(port().sent.find('\x1b'), std::string::npos);
    EXPECT_TRUE(port().closedKeepingLine);
    EXPECT_EQ(console().Starved(), 0);
  }
}

// An adapter pulled out, a line that hung up: the screen says so once, the
// program waits for the keyboard alone, and Esc still leaves.
TEST_F(DialSequenceTest, ALineThatGoesAwaySaysSoAndEscStillLeaves) {
  for (int where = 0; where < 2; ++where) {
    SCOPED_TRACE(where == 0 ? "awaiting the result" : "awaiting a prompt");
    Start({kAlpha, kBravo}, {1, 2});
    console().Arrives("ringing");
    if (where == 1) console().Arrives(kBusy);
    // A key sent to a line that has gone goes nowhere, and changes nothing.
    console().Then([this] { port().Unplug(); }).Quiet().Key(kEnter).Quiet().Key(kEsc);
    EXPECT_EQ(Dial(), kConnected);
    const ScreenImage& seen = console().Waits().back();
    int told = 0;
    for (int r = 1; r <= kScreenRows; ++r) told += RowSlice(seen, r, 1, 18) == "The line has gone:";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(console().Starved(), 0);
  }
}

TEST_F(DialSequenceTest, ThousandsOfFailuresKeepTheStackAndTheBufferFlat) {
  Start({kAlpha, kBravo, kDelta}, {1, 2, 3});
  constexpr int kRounds = 1500;
  for (int i = 0; i < kRounds; ++i) {
    console().Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);  // Alpha
    console().Arrives(kBusy).Arrives(kPrompt);                      // Bravo, Delta on 202
    console().Arrives(kBusy).Arrives(kPrompt).Arrives(kLoggedOut);  // Delta
  }
  console().Arrives(kConnect);
  EXPECT_EQ(Dial(), kConnected);
  EXPECT_EQ(console().WaitCount(), static_cast<size_t>(kRounds * 8 + 1));
  // Every wait happened at one of a few depths: no attempt called the next.
  EXPECT_LE(console().WaitDepths(), 4u);
  EXPECT_LT(program().responses.Size(), 64u);
  std::string round =
      Login(" 101") + "D 5551001\r" + "L\r" + Login(" 202") + "D 5551002\r" + "D 5551004\r" + "L\r";
  std::string sent;
  for (int i = 0; i < kRounds; ++i) sent += round;
  EXPECT_EQ(port().sent, sent + Login(" 101") + "D 5551001\r");
}

}  // namespace
}  // namespace kestravo
