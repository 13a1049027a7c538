/*
 * Drives the Comm calls from open to close over a fake serial port and checks the numbers and
 * texts they give back. Text from the line goes from the port through the driver's receive buffer
 * to CommReceive, and sent text goes the other way, directly or through a queue. The results
 * tested are -1 for a refused open, -2 for a port not open, -3 for an overflow, -4 for a send that
 * timed out and -5 for nothing received. An attached console is given the driver to watch while
 * the port is open, and also lets an Esc cut a send short.
 */
#include "serial/comm.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "support/fake_serial_port.h"
#include "support/scripted_console.h"

namespace kestravo {
namespace {

using test::FakeSerialPort;

class CommInterfaceTest : public ::testing::Test {
 protected:
  FakeSerialPort port;
  // Has to follow port: members are built in the order declared, and comm is built on port.
  Comm comm{port};
};

TEST_F(CommInterfaceTest, OpenHandsTheSettingsToTheDriver) {
  struct Case {
    std::string settings;
    int16_t port, handshake;
    int32_t rate;
    uint8_t lineControl;
    // The divisor is 115200 over the rate, so 1200 gives 96 and 110 gives 1047 with the fraction
    // dropped. In lineControl, E,7,1 is 0x18 for even parity plus 0x02 for 7 bits, 0x1A.
    uint16_t divisor;
  };
  const Case cases[] = {{"COM1:,1200,E,7,1,NONE", 0, 0, 1200, 0x1A, 96},
                        {"com2:,2400,n,8,1,cts", 1, 1, 2400, 0x03, 48},
                        {"COM1:,110,O,5,2,NONE", 0, 0, 110, 0x0C, 1047}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ASSERT_EQ(comm.CommOpen(c.settings), 0);
    EXPECT_EQ(port.openedPort, c.port);
    EXPECT_EQ(comm.Driver().Handshake(), c.handshake);
    EXPECT_EQ(port.formats.back().rate, c.rate);
    EXPECT_EQ(port.formats.back().lineControl, c.lineControl);
    EXPECT_EQ(port.formats.back().divisor, c.divisor);
    // Without this close the second case would be refused, since it names COM2 while COM1 is open.
    comm.CommCloseHangUp();
  }
}

TEST_F(CommInterfaceTest, RefusedSettingsDoNotTouchTheLine) {
  // Refused at two levels: the missing colon and the missing handshake fail in the parser, while 9
  // data bits and 3 stop bits parse and are turned down by the driver.
  const char* refused[] = {"COM1,1200,E,7,1,NONE", "COM1:,1200,E,9,1,NONE", "COM1:,1200,E,7,3,NONE",
                           "COM1:,1200,E,7,1"};
  for (const char* settings : refused) {
    SCOPED_TRACE(settings);
    EXPECT_EQ(comm.CommOpen(settings), -1);
  }
  EXPECT_EQ(port.opens, 0);
  EXPECT_FALSE(comm.IsOpen());
}

TEST_F(CommInterfaceTest, TheOtherPortIsRefusedAndTheOpenOneKeptAsItWas) {
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm.CommOpen("COM2:,9600,N,8,1,CTS"), -1);
  EXPECT_EQ(port.openedPort, 0);
  // Still the one format of the first open, so the refused call did not reprogram the line on its
  // way to -1.
  EXPECT_EQ(port.formats.size(), 1u);
  EXPECT_EQ(comm.Driver().Handshake(), 0);
  // The open port itself can be set anew, as the reopening with 8 bits does.
  EXPECT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), 0);
  EXPECT_EQ(port.formats.back().lineControl, 0x03);
}

TEST_F(CommInterfaceTest, ReceiveStatuses) {
  int16_t status = 0;
  // The text is empty in both cases, so the status alone tells a closed port (-2) from a silent
  // line (-5).
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -2);

  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -5);
  // CommReceive reads the line itself, without a wait in between.
  port.Arrive(std::string("CONNECT\0 2400\r\n", 15));
  // 15 bytes arrived and 14 come back, because the driver does not store the NUL after CONNECT.
  EXPECT_EQ(comm.CommReceive(status), "CONNECT 2400\r\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -5);
}

TEST_F(CommInterfaceTest, AfterAnOverflowNothingComesThroughUntilAFlush) {
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  int16_t status = 0;
  port.Lose(1);
  port.Arrive("b");
  // The "b" is taken out of the buffer and thrown away, since text with a gap before it cannot be
  // relied on.
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -3);
  port.Arrive("c");
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -3);
  // With no bytes waiting the status is -5 even though the overflow mark is still set; the mark
  // shows again with the next bytes.
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -5);
  comm.CommFlush();
  // The result is a truth value, -1 for empty and 0 for not empty, and no error code.
  EXPECT_EQ(comm.CommReceiveEmpty(), -1);
  port.Arrive("d");
  EXPECT_EQ(comm.CommReceiveEmpty(), 0);
  EXPECT_EQ(comm.CommReceiveCount(), 1);
  EXPECT_EQ(comm.CommReceive(status), "d");
  EXPECT_EQ(status, 0);
}

// More than the receive buffer holds, waiting at once: a take brings a
// buffer's worth, the next take the rest, nothing lost.
TEST_F(CommInterfaceTest, MoreThanABufferComesThroughInTwoTakes) {
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  std::string text(2048 + 300, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  port.Arrive(text);
  // This fills the buffer with 2048 bytes and leaves 300 in the device, which the second
  // CommReceive fetches.
  comm.Driver().OnReady(POLLIN);
  int16_t status = 1;
  std::string got = comm.CommReceive(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got.size(), 2048u);
  EXPECT_TRUE(comm.LineMayHoldMore());
  got += comm.CommReceive(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, text);
  EXPECT_FALSE(comm.LineMayHoldMore());
}

// A flush and the take before a login throw away what the device holds
// as well as the buffer; neither turns up later.
TEST_F(CommInterfaceTest, TextThrownAwayDoesNotTurnUpLater) {
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  int16_t status = 0;
  // Fills the buffer to the last place, so that the "busy" text after it can be held by the device
  // alone.
  port.Arrive(std::string(2048, 'x'));
  comm.Driver().OnReady(POLLIN);
  port.Arrive("busy\r\n>");
  comm.CommDiscardReceived();
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -5);

  port.Arrive("log in:");
  comm.Driver().OnReady(POLLIN);
  port.Arrive("name:");
  comm.CommFlush();
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(status, -5);
  port.Arrive("after");
  EXPECT_EQ(comm.CommReceive(status), "after");
  // On a closed port neither does anything.
  comm.CommCloseHangUp();
  const int discards = port.discards;
  comm.CommDiscardReceived();
  comm.CommFlush();
  EXPECT_EQ(port.discards, discards);
}

TEST_F(CommInterfaceTest, ExactlyAFullBufferComesThroughWhole) {
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  std::string full(2048, ' ');
  // Runs through 1 to 255 and starts again, leaving out 0: a NUL would not be stored and the text
  // would come back shorter.
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(1 + i % 255);
  port.Arrive(full);
  int16_t status = 1;
  EXPECT_EQ(comm.CommReceive(status), full);
  EXPECT_EQ(status, 0);
}

TEST_F(CommInterfaceTest, SendResults) {
  EXPECT_EQ(comm.CommSend("ATZ\r"), -2);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm.CommSend(""), 0);
  EXPECT_EQ(comm.CommSend("D555"), 4);
  EXPECT_EQ(port.sent, "D555");
  port.SetWriteRoom(0);
  // Not one byte went out, which is -4 and not a count of 0; 0 is the result for an empty text.
  EXPECT_EQ(comm.CommSend("L\r"), -4);
  EXPECT_EQ(port.sent, "D555");
}

TEST_F(CommInterfaceTest, QueuedSendingAndTheCounts) {
  EXPECT_EQ(comm.CommSendQueued("x"), -2);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  port.Arrive("unread");
  EXPECT_EQ(comm.CommReceiveCount(), 6);
  port.SetWriteRoom(1);
  // Here 0 means the whole text was accepted, not a count as from CommSend. The "q" goes out at
  // once and the other 5 bytes wait in the queue.
  EXPECT_EQ(comm.CommSendQueued("queued"), 0);
  // Queued sending throws away received text not yet read, here the 6 bytes of "unread".
  EXPECT_EQ(comm.CommReceiveCount(), 0);
  EXPECT_EQ(comm.CommSendCount(), 5);
  // A direct send may not overtake the queue, so it times out while those 5 bytes are stuck.
  EXPECT_EQ(comm.CommSend("polled"), -4);
  // A queue that never empties keeps the next queued text out.
  EXPECT_EQ(comm.CommSendQueued("next"), -4);
  port.SetWriteRoom(-1);
  EXPECT_EQ(comm.CommSendQueued("next"), 0);
  EXPECT_EQ(port.sent, "queuednext");
  EXPECT_EQ(comm.CommSendCount(), 0);
}

TEST_F(CommInterfaceTest, ModemLinesAndTheCloses) {
  EXPECT_EQ(comm.CommSetDtr(1), -2);
  EXPECT_EQ(comm.CommSetRts(1), -2);
  comm.CommCloseHangUp();
  comm.CommCloseKeepLine();
  EXPECT_EQ(port.closes, 0);

  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm.CommSetRts(0), 0);
  // An open raises the lines to 0x0B; taking away the RTS bit, 0x02, leaves 0x09.
  EXPECT_EQ(port.LastModemControl(), 0x09);
  comm.CommCloseKeepLine();
  // DTR, 0x01, stays up so that the modem keeps the call; the hang-up close below drops it too.
  EXPECT_EQ(port.LastModemControl(), 0x01);
  EXPECT_TRUE(port.closedKeepingLine);
  EXPECT_FALSE(comm.IsOpen());

  ASSERT_EQ(comm.CommOpen("COM2:,2400,N,8,1,NONE"), 0);
  comm.CommCloseHangUp();
  EXPECT_EQ(port.LastModemControl(), 0x00);
  EXPECT_FALSE(port.closedKeepingLine);
}

TEST_F(CommInterfaceTest, TheConsoleWatchesTheLineWhileThePortIsOpen) {
  test::ScriptedConsole console;
  comm.AttachConsole(&console);
  EXPECT_EQ(console.Line(), nullptr);
  EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  // An ASSERT, as the lines below call through this pointer.
  ASSERT_EQ(console.Line(), &comm.Driver());
  EXPECT_EQ(console.Line()->Events(), POLLIN);
  port.Arrive("via the wait");
  console.Line()->OnReady(POLLIN);
  EXPECT_EQ(comm.CommReceiveCount(), 12);
  comm.CommCloseHangUp();
  EXPECT_EQ(console.Line(), nullptr);
  // The console stays attached over a close, so a new open registers the line again by itself.
  EXPECT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), 0);
  EXPECT_EQ(console.Line(), &comm.Driver());
  comm.CommCloseKeepLine();
  EXPECT_EQ(console.Line(), nullptr);
  // A refused open does not register.
  port.RefuseOpen(true);
  EXPECT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), -1);
  EXPECT_EQ(console.Line(), nullptr);
}

// A console attached while the port is already open watches the line from
// then on, as one attached before the open does.
TEST_F(CommInterfaceTest, AConsoleAttachedToAnOpenPortWatchesTheLine) {
  test::ScriptedConsole console;
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  comm.AttachConsole(&console);
  EXPECT_EQ(console.Line(), &comm.Driver());
  comm.AttachConsole(nullptr);
  EXPECT_EQ(console.Line(), nullptr);
}

// Queued text that a stuck line never takes holds the next queued text back
// for the send time-out, unless Esc is typed: then it gives up at once.
TEST_F(CommInterfaceTest, AnEscEndsTheWaitForAQueueThatDoesNotEmpty) {
  test::ScriptedConsole console;
  comm.AttachConsole(&console);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  port.SetWriteRoom(1);
  ASSERT_EQ(comm.CommSendQueued("queued"), 0);
  ASSERT_EQ(comm.CommSendCount(), 5);
  console.Key(kEscKey);
  EXPECT_EQ(comm.CommSendQueued("next"), -4);
  // At most one poll interval passes before the Esc is noticed.
  EXPECT_LE(port.waitedMs, kModemPollMs);
  EXPECT_EQ(port.sent, "q");
  // comm belongs to the fixture and outlives this local console, so it is detached before it goes.
  comm.AttachConsole(nullptr);
}

// The attached console is what a send asks whether Esc was typed while the
// line takes nothing: with an Esc typed ahead the send gives up at once.
TEST_F(CommInterfaceTest, ASendOnALineThatTakesNothingEndsForAnEscTyped) {
  test::ScriptedConsole console;
  comm.AttachConsole(&console);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  port.SetWriteRoom(0);
  // The Esc lies behind three other keys and must be found there.
  console.Type("abc").Key(kEscKey);
  EXPECT_EQ(comm.CommSend("L\r"), -4);
  EXPECT_EQ(port.waitedMs, 0);
  comm.AttachConsole(nullptr);
  EXPECT_EQ(comm.CommSend("L\r"), -4);
  // With no console to ask, the wait runs its full length; the first send added nothing to the
  // sum.
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
  EXPECT_EQ(port.sent, "");
}

TEST_F(CommInterfaceTest, ALineThatWentAwayLeavesTheProgramUsable) {
  test::ScriptedConsole console;
  comm.AttachConsole(&console);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  port.Unplug();
  console.Line()->OnReady(POLLIN | POLLHUP);
  // poll skips a negative descriptor, so a console still holding the line does not keep waking for
  // the hang-up.
  EXPECT_EQ(console.Line()->Fd(), -1);
  EXPECT_EQ(console.Line()->Events(), 0);
  int16_t status = 0;
  EXPECT_EQ(comm.CommReceive(status), "");
  // The port still counts as open after the line is gone, hence -5 here and -4 below instead of
  // -2, until it is closed.
  EXPECT_EQ(status, -5);
  EXPECT_EQ(comm.CommSend("ATH\r"), -4);
  EXPECT_EQ(port.sent, "");
  comm.CommCloseKeepLine();
  EXPECT_EQ(console.Line(), nullptr);
}

}  // namespace
}  // namespace kestravo
