#include "dialer/line_pump.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "serial/comm.h"
#include "support/fake_serial_port.h"
#include "support/scripted_console.h"

namespace kestravo {
namespace {

using test::FakeSerialPort;
using test::ScriptedConsole;

TEST(AdaptReceivedText, TurnsBackspacesIntoCursorLeftAndDropsLineFeeds) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"log in:", "log in:"},
      {"busy\r\n>", "busy\r>"},
      {"\n\n\r\n", "\r"},
      {"ab\bc",
       "ab\x1D"
       "c"},
      {"x\b \b", "x\x1D \x1D"},                    // the network's own erase still erases
      {"\a\t\x0C\x1B[2J\r", "\a\t\x0C\x1B[2J\r"},  // nothing else is touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    AdaptReceivedText(text);
    EXPECT_EQ(text, c.out);
  }
}

// One pump over a scripted keyboard and an open scripted line.
class PumpLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    tui.screen.SetColor(kLightGray, kBlue);
    tui.screen.Clear();
  }
  PumpStep Step() { return PumpLine(tui, comm, buffer); }

  ScriptedConsole console;
  Tui tui{console};
  FakeSerialPort port;
  Comm comm{port};
  ResponseBuffer buffer;
};

TEST_F(PumpLineTest, CarriageReturnAndLineFeedGiveOneNewLineAndTheReturnAlone) {
  port.Arrive("busy\r\nlog in:");
  const PumpStep step = Step();
  EXPECT_TRUE(step.received);
  EXPECT_EQ(buffer.Text(), "busy\rlog in:");
  EXPECT_EQ(tui.screen.RowText(1).substr(0, 5), "busy ");
  EXPECT_EQ(tui.screen.RowText(2).substr(0, 8), "log in: ");
  EXPECT_EQ(tui.screen.RowText(3), std::string(80, ' '));
  EXPECT_EQ(tui.screen.CursorRow(), 2);
  EXPECT_EQ(tui.screen.CursorCol(), 8);
  // In the current colours.
  EXPECT_EQ(tui.screen.AttrAt(2, 1), 0x17);
}

TEST_F(PumpLineTest, BackspaceStepsLeftWithoutErasingAndIsStoredAsCursorLeft) {
  port.Arrive("abc\bX\b");
  Step();
  EXPECT_EQ(tui.screen.RowText(1).substr(0, 4), "abX ");
  EXPECT_EQ(tui.screen.CursorCol(), 3);
  EXPECT_EQ(buffer.Text(), "abc\x1DX\x1D");
}

TEST_F(PumpLineTest, NulIsNeitherShownNorStoredButTheBytesAroundItAre) {
  port.Arrive(std::string("on\0ne", 5));
  Step();
  EXPECT_EQ(buffer.Text(), "onne");
  EXPECT_EQ(tui.screen.RowText(1).substr(0, 5), "onne ");
}

TEST_F(PumpLineTest, KeysGoToTheLineAsTheKeyboardGivesThemButEscNever) {
  console.Type("L").Key(test::keys::kEnter).Key(kF1Key).Key(test::keys::kUp);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Step().escape);
  EXPECT_EQ(port.sent, std::string("L\r\0\x3B\0\x48", 6));

  console.Key(kEscKey).Type("x");
  const PumpStep esc = Step();
  EXPECT_TRUE(esc.escape);
  EXPECT_EQ(esc.key, kEscKey);
  EXPECT_EQ(port.sent.size(), 6u);  // Esc is not sent, and the step goes no further
  port.Arrive("text");
  EXPECT_EQ(console.KeysLeft(), 1u);
}

// What the line says of its own (a server's doings it would not take) is
// printed on a line of its own, once, and never taken for the network's
// text.
TEST_F(PumpLineTest, TheLinesOwnRemarksAreToldOnceAndNeverReachTheBuffer) {
  const std::string note = "The server sent a Telnet subnegotiation longer than 1024 bytes.";
  port.notes.push_back(note);
  port.Arrive("ringing");
  EXPECT_TRUE(Step().received);
  EXPECT_EQ(tui.screen.RowText(1).substr(0, note.size()), note);
  EXPECT_EQ(tui.screen.AttrAt(1, 1), 0x4F);
  EXPECT_EQ(tui.screen.RowText(2).substr(0, 7), "ringing");
  EXPECT_EQ(tui.screen.AttrAt(2, 1), 0x17);
  EXPECT_EQ(buffer.Text(), "ringing");
  Step();
  EXPECT_EQ(tui.screen.RowText(3).substr(0, 10), std::string(10, ' ')) << "told once";
}

// The line's going names what ended it: the device, or a server's close.
TEST_F(PumpLineTest, TheLinesGoingIsToldOnceInItsOwnWords) {
  struct Case {
    const char* goneText;
    const char* told;
  };
  const Case cases[] = {
      {"", "The line has gone: the device hung up or was removed. Esc leaves."},
      {"the server at modemhost port 3000 closed the connection",
       "The line has gone: the server at modemhost port 3000 closed the connection. Esc leaves."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    tui.screen.Clear();
    port.goneText = c.goneText;
    bool told = false;
    ReportLineGone(tui, comm, told);
    ReportLineGone(tui, comm, told);
    const std::string told1 = tui.screen.RowText(1) + tui.screen.RowText(2);
    EXPECT_EQ(told1.substr(0, std::string(c.told).size()), c.told);
    EXPECT_EQ(tui.screen.RowText(3), std::string(80, ' ')) << "told once";
    EXPECT_TRUE(told);
  }
}

TEST_F(PumpLineTest, AStepWithNoKeyAndNoTextChangesNothing) {
  port.Arrive("ready\r");
  Step();
  const ScreenImage before = tui.screen.Image();
  const std::string text(buffer.Text());
  const PumpStep step = Step();
  EXPECT_TRUE(step.Idle());
  EXPECT_EQ(tui.screen.Image(), before);
  EXPECT_EQ(buffer.Text(), text);
  EXPECT_TRUE(port.sent.empty());
}

TEST_F(PumpLineTest, AnOverflowFlushesAndShowsNothing) {
  // The device lost bytes of its own before these.
  port.Lose(1);
  port.Arrive("busy");
  const PumpStep lost = Step();
  EXPECT_TRUE(lost.received);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(tui.screen.RowText(1), std::string(80, ' '));
  EXPECT_FALSE(comm.Driver().OverflowMark());
  // What comes after the flush comes through.
  port.Arrive("log in:");
  Step();
  EXPECT_EQ(buffer.Text(), "log in:");
}

// A flood many times the receive ring, with the wait running the receive
// handler before every step as the program's one wait does when the line is
// readable: every byte reaches the buffer, so a network word anywhere in it
// is found, even one that a ring's end cuts in two.
TEST_F(PumpLineTest, AFloodLosesNothingAndEveryWordInItIsFound) {
  std::string flood;
  for (int i = 0; flood.size() < 30000; ++i)
    flood += "line " + std::to_string(i) + " of lorem ipsum dolor sit amet, far from any word\r\n";
  for (size_t at :
       {size_t{0}, size_t{2046}, size_t{2047}, size_t{4095}, size_t{17000}, flood.size() - 4}) {
    SCOPED_TRACE(at);
    ResponseBuffer words;
    std::string text = flood;
    text.replace(at, 4, "busy");
    port.Arrive(text);
    for (int step = 0; step < 1000 && port.Pending() > 0; ++step) {
      if ((comm.Driver().Events() & POLLIN) != 0) comm.Driver().OnReady(POLLIN);
      const PumpStep pumped = PumpLine(tui, comm, words);
      EXPECT_TRUE(pumped.received);
    }
    EXPECT_TRUE(words.Contains("busy"));
    AdaptReceivedText(text);
    EXPECT_EQ(words.Text(), text);
  }
}

// A step that took all the line had is as good as idle once its text is
// looked at: the caller waits at once instead of stepping again. One that
// took a ring's worth with more waiting is not.
TEST_F(PumpLineTest, AStepThatTookAllTheLineHadLetsTheCallerWait) {
  port.Arrive("a line of text\r\n");
  const PumpStep all = Step();
  EXPECT_TRUE(all.received);
  EXPECT_FALSE(all.more);
  EXPECT_TRUE(all.Idle());
  port.Arrive(std::string(kRingSize + 1, 'x'));
  const PumpStep part = Step();
  EXPECT_TRUE(part.more);
  EXPECT_FALSE(part.Idle());
  const PumpStep rest = Step();
  EXPECT_TRUE(rest.Idle());
  EXPECT_EQ(buffer.Size(), 15u + kRingSize + 1);
}

// A line that takes nothing: the first key waits out the send time-out,
// then the keys typed ahead are dropped with one notice instead of each
// waiting in turn; a key typed later is tried again.
class StalledLineTest : public PumpLineTest {
 protected:
  void SetUp() override {
    PumpLineTest::SetUp();
    comm.AttachConsole(&console);
    port.SetWriteRoom(0);
  }
  void TearDown() override { comm.AttachConsole(nullptr); }
  // The rows of the screen that hold `text`.
  int RowsWith(const std::string& text) const {
    int rows = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      rows += tui.screen.RowText(r).find(text) != std::string::npos;
    return rows;
  }
};

TEST_F(StalledLineTest, KeysTypedAheadAreDroppedWithOneNoticeAndLaterOnesTriedAgain) {
  console.Type(std::string(1000, 'k'));
  const PumpStep first = Step();
  EXPECT_EQ(first.key, "k");
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
  EXPECT_EQ(console.KeysLeft(), 0u);
  EXPECT_EQ(
      RowsWith("The line took nothing for 2 s: 999 keys typed ahead were dropped. Esc leaves."), 1);
  EXPECT_EQ(tui.screen.AttrAt(1, 1), 0x4F);
  EXPECT_EQ(tui.screen.CurrentAttr(), 0x17);
  EXPECT_TRUE(Step().Idle());

  console.Type("z");
  Step();
  EXPECT_EQ(port.waitedMs, 2 * kTransmitTimeOutMs);
  EXPECT_EQ(RowsWith("The line took nothing for 2 s: the key was not sent. Esc leaves."), 1);
  EXPECT_EQ(port.sent, "");
  // Text from the line still comes through.
  port.Arrive("busy");
  Step();
  EXPECT_EQ(buffer.Text(), "busy");
}

// A line that took the first byte of an extended key and then nothing: the
// key is no more sent than one the line refused whole, so the keys typed
// after it are dropped at once rather than each waiting out the time-out.
TEST_F(StalledLineTest, AKeyTheLineTookOnlyPartOfCountsAsNotSent) {
  port.SetWriteRoom(1);
  console.Key(kF1Key).Type("abc");
  EXPECT_EQ(Step().key, kF1Key);
  EXPECT_EQ(port.sent, std::string(1, '\0'));
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
  EXPECT_EQ(console.KeysLeft(), 0u);
  EXPECT_EQ(RowsWith("The line took nothing for 2 s: 3 keys typed ahead were dropped. Esc leaves."),
            1);
}

// The dialer's own text that the line took only the start of did not go
// out: the send says so, and the line under it tells the user.
TEST_F(StalledLineTest, TheDialersTextTheLineTookOnlyPartOfIsTold) {
  port.SetWriteRoom(3);
  EXPECT_FALSE(SendDialerText(tui, comm, "GUEST;PW\r"));
  EXPECT_EQ(port.sent, "GUE");
  EXPECT_EQ(
      RowsWith("The line took nothing for 2 s: the dialer's text did not all go out. Esc leaves."),
      1);
}

// A line that has gone takes nothing either, but that is no stall: the
// wait tells the loss in its own words, and nothing here says the line took
// nothing for the time-out or drops the keys typed ahead.
TEST_F(StalledLineTest, ALineThatHasGoneIsNotToldAsAStall) {
  port.SetWriteRoom(-1);
  port.Unplug();
  console.Type("ab");
  EXPECT_EQ(Step().key, "a");
  EXPECT_TRUE(comm.LineGone());
  EXPECT_EQ(console.KeysLeft(), 1u);
  EXPECT_FALSE(SendDialerText(tui, comm, "L\r"));
  EXPECT_EQ(RowsWith("The line took nothing"), 0);
  EXPECT_EQ(port.sent, "");
}

// However many keys wait before it, an Esc typed ahead ends the stalled
// send at its first look, and the step after it leaves: nothing waits out
// the time-out, nothing is sent, and no notice is drawn for a program that
// is ending.
TEST_F(StalledLineTest, AnEscBehindManyKeysEndsTheProgramAtOnce) {
  console.Type(std::string(40 * 1024, 'p')).Key(kEscKey).Type("after");
  EXPECT_FALSE(Step().escape);
  EXPECT_EQ(port.waitedMs, 0);
  EXPECT_EQ(console.KeysLeft(), 1u);
  EXPECT_TRUE(Step().escape);
  EXPECT_EQ(port.sent, "");
  EXPECT_EQ(RowsWith("The line took nothing"), 0);
}

// An Esc typed while a send waits ends the wait within a slice of it.
TEST_F(StalledLineTest, AnEscTypedWhileTheSendWaitsEndsTheWait) {
  int slices = 0;
  port.whileBusy = [&] {
    if (++slices == 5) console.Key(kEscKey);
  };
  console.Type("ab");
  Step();
  EXPECT_LE(port.waitedMs, 5 * kKeyWatchMs);
  EXPECT_TRUE(Step().escape);
  EXPECT_EQ(port.sent, "");
}

}  // namespace
}  // namespace kestravo
