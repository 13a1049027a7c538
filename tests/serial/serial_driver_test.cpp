#include "serial/serial_driver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <string>

#include "support/fake_serial_port.h"

namespace kestravo {
namespace {

using test::FakeSerialPort;

constexpr int16_t kCom1 = 0;
constexpr int16_t kCom2 = 1;
constexpr int16_t kNone = 0;
constexpr int16_t kCts = 1;
constexpr int16_t kEven = 3;

// Bytes 'A'.. 'Z' over and over: never a NUL, and easy to tell apart.
std::string Letters(size_t n, size_t from = 0) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + (from + i) % 26);
  return text;
}

class SerialDriverTest : public ::testing::Test {
 protected:
  int16_t OpenCom1(int16_t handshake = kNone) {
    return driver.Open(kCom1, 6, kEven, 1, 7, handshake);
  }
  // Bytes arrive and the one wait finds the line readable, for as long as
  // the driver watches it for reading (the ring has room).
  void Arrive(const std::string& bytes) {
    port.Arrive(bytes);
    while (port.Pending() > 0 && (driver.Events() & POLLIN) != 0) driver.OnReady(POLLIN);
  }
  std::string TakeAll(int16_t& status) {
    std::array<uint8_t, kRingSize> taken{};
    int16_t count = -1;
    status = driver.TakeAll(taken, count);
    return std::string(reinterpret_cast<const char*>(taken.data()), static_cast<size_t>(count));
  }
  int CountModemWrites(uint8_t value) const {
    return static_cast<int>(
        std::count(port.modemControlWrites.begin(), port.modemControlWrites.end(), value));
  }

  FakeSerialPort port;
  SerialDriver driver{port};
};

TEST(SerialLineFormat, DivisorsAndRatesOfTheTwelveCodes) {
  struct Case {
    int16_t code;
    int32_t rate;
    uint16_t divisor;
  };
  const Case cases[] = {{1, 110, 1047}, {2, 150, 768},  {3, 300, 384},  {4, 600, 192},
                        {5, 1200, 96},  {6, 2400, 48},  {7, 4800, 24},  {8, 9600, 12},
                        {9, 19200, 6},  {10, 38400, 3}, {11, 57600, 2}, {12, 115200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(RateFor(c.code), c.rate);
    EXPECT_EQ(BaudCodeFor(c.rate), c.code);
    EXPECT_EQ(DivisorFor(c.code), c.divisor);
  }
  EXPECT_EQ(RateFor(0), 0);
  EXPECT_EQ(RateFor(13), 0);
  EXPECT_EQ(BaudCodeFor(1300), 0);
  EXPECT_EQ(DivisorFor(13), 0);
}

TEST(SerialLineFormat, LineControlValues) {
  struct Case {
    int16_t dataBits, stopBits, parity;
    uint8_t value;
  };
  const Case cases[] = {{7, 1, 3, 0x1A}, {8, 1, 0, 0x03}, {5, 1, 0, 0x00},
                        {5, 2, 1, 0x0C}, {8, 2, 3, 0x1F}, {6, 1, 1, 0x09}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dataBits << "/" << c.stopBits << "/" << c.parity);
    EXPECT_EQ(LineControlValue(c.dataBits, c.stopBits, c.parity), c.value);
  }
}

TEST_F(SerialDriverTest, FirstOpenProgramsTheLineAndRaisesDtrAndRts) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  ASSERT_EQ(port.formats.size(), 1u);
  const LineFormat& f = port.formats[0];
  EXPECT_EQ(f.lineControl, 0x1A);
  EXPECT_EQ(f.divisor, 48);
  EXPECT_EQ(f.divisor & 0xFF, 0x30);
  EXPECT_EQ(f.divisor >> 8, 0x00);
  EXPECT_EQ(f.rate, 2400);
  EXPECT_EQ(f.dataBits, 7);
  EXPECT_EQ(f.parityCode, kEven);
  EXPECT_EQ(f.stopBits, 1);
  EXPECT_EQ(port.openedPort, kCom1);
  EXPECT_EQ(port.LastModemControl(), 0x0B);
  EXPECT_TRUE(driver.IsOpen());
}

TEST_F(SerialDriverTest, NulBytesAreNotStored) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  Arrive(std::string("\0a\0\0b", 5));
  EXPECT_EQ(driver.ReceiveCount(), 2);
  Arrive(std::string(1, '\0'));
  EXPECT_EQ(driver.ReceiveCount(), 2);
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), "ab");
  EXPECT_EQ(status, kCommDone);
}

TEST_F(SerialDriverTest, TakeAllReadsAcrossTheRingsEnd) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  int16_t status = 1;
  Arrive(Letters(1500));
  EXPECT_EQ(TakeAll(status), Letters(1500));
  // The next 1500 wrap from place 2047 to place 0.
  Arrive(Letters(1500, 7));
  EXPECT_EQ(driver.ReceiveCount(), 1500);
  EXPECT_EQ(TakeAll(status), Letters(1500, 7));
  EXPECT_EQ(status, kCommDone);
  EXPECT_EQ(driver.ReceiveCount(), 0);
  TakeAll(status);
  EXPECT_EQ(status, kCommNothing);
}

TEST_F(SerialDriverTest, AFullRingIsNoOverflow) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  Arrive(Letters(2048));
  EXPECT_EQ(driver.ReceiveCount(), 2048);
  EXPECT_FALSE(driver.OverflowMark());
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), Letters(2048));
  EXPECT_EQ(status, kCommDone);
}

// A line with more than a ring's worth waiting gives one run of the handler
// a ring's worth, in one read, and the next run the rest; every byte read is
// counted, a NUL too, though it is not stored.
TEST_F(SerialDriverTest, OneRunOfTheHandlerReadsAtMostARingAtOnce) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  port.Arrive(std::string(1, '\0') + Letters(kRingSize + 500));
  const int readsBefore = port.reads;
  driver.ReceiveHandler();
  EXPECT_EQ(port.reads - readsBefore, 1);
  EXPECT_EQ(port.Pending(), 501u);
  EXPECT_EQ(driver.BytesRead(), static_cast<uint64_t>(kRingSize));
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), Letters(kRingSize - 1));
  EXPECT_EQ(status, kCommDone);
  driver.ReceiveHandler();
  EXPECT_EQ(port.Pending(), 0u);
  EXPECT_EQ(driver.BytesRead(), static_cast<uint64_t>(kRingSize + 501));
  EXPECT_EQ(TakeAll(status), Letters(501, kRingSize - 1));
  EXPECT_EQ(status, kCommDone);
  EXPECT_FALSE(driver.OverflowMark());
}

// A run reads no more than the ring has room for; what does not fit stays in
// the device, the line is not watched for reading until the ring has been
// taken, and then it comes through in order. Nothing is lost, so nothing is
// an overflow.
TEST_F(SerialDriverTest, WhatTheRingHasNoRoomForStaysInTheDevice) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  Arrive(Letters(2000));
  port.Arrive(Letters(100, 2000));
  const int readsBefore = port.reads;
  driver.OnReady(POLLIN);
  EXPECT_EQ(port.reads - readsBefore, 1);
  EXPECT_EQ(driver.ReceiveCount(), kRingSize);
  EXPECT_EQ(port.Pending(), 52u);
  EXPECT_TRUE(driver.DeviceMayHoldMore());
  // A full ring takes nothing: not watched for reading, and a run reads nothing.
  EXPECT_EQ(driver.Events() & POLLIN, 0);
  driver.ReceiveHandler();
  EXPECT_EQ(port.reads - readsBefore, 1);
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), Letters(kRingSize));
  EXPECT_EQ(status, kCommDone);
  EXPECT_EQ(driver.Events() & POLLIN, POLLIN);
  driver.OnReady(POLLIN);
  EXPECT_FALSE(driver.DeviceMayHoldMore());
  EXPECT_EQ(TakeAll(status), Letters(52, kRingSize));
  EXPECT_EQ(status, kCommDone);
  EXPECT_FALSE(driver.OverflowMark());
}

// Bytes are lost only where the device loses them (an overrun it counts):
// then the mark is set, and every take that finds bytes reports it until a
// reset; losses from before the reset do not count after it.
TEST_F(SerialDriverTest, ALossTheDeviceCountsSetsTheOverflowMarkUntilAReset) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  Arrive("before");
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), "before");
  EXPECT_EQ(status, kCommDone);
  port.Lose(3);
  Arrive("after");
  EXPECT_TRUE(driver.OverflowMark());
  // The bytes are still moved; the caller throws them away.
  EXPECT_EQ(TakeAll(status), "after");
  EXPECT_EQ(status, kCommOverflow);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Arrive("more");
    TakeAll(status);
    EXPECT_EQ(status, kCommOverflow);
  }
  TakeAll(status);
  EXPECT_EQ(status, kCommNothing);
  driver.Reset();
  Arrive("ok");
  EXPECT_EQ(TakeAll(status), "ok");
  EXPECT_EQ(status, kCommDone);
  port.Lose(1);
  driver.Reset();
  Arrive("still ok");
  EXPECT_EQ(TakeAll(status), "still ok");
  EXPECT_EQ(status, kCommDone);
}

// Where received text is thrown away (a reset, a discard), what the device
// still holds goes with it, so none of it turns up later.
TEST_F(SerialDriverTest, ThrowingReceivedTextAwayEmptiesTheDeviceToo) {
  ASSERT_EQ(OpenCom1(kCts), kCommDone);
  port.Lose(1);
  Arrive(Letters(kRingSize));
  port.Arrive("stale busy\r\n");
  ASSERT_TRUE(driver.HoldMark());
  ASSERT_TRUE(driver.OverflowMark());

  driver.DiscardReceived();
  EXPECT_EQ(port.Pending(), 0u);
  EXPECT_EQ(driver.ReceiveCount(), 0);
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
  // Like a take whose bytes nobody wants, the discard leaves the mark.
  EXPECT_TRUE(driver.OverflowMark());
  int16_t status = 1;
  TakeAll(status);
  EXPECT_EQ(status, kCommNothing);

  port.Arrive("stale again");
  driver.Reset();
  EXPECT_EQ(port.Pending(), 0u);
  EXPECT_FALSE(driver.OverflowMark());
  Arrive("fresh");
  EXPECT_EQ(TakeAll(status), "fresh");
  EXPECT_EQ(status, kCommDone);
}

// The run before a take-all does not read again when the wait's own run
// has just found the device empty; after one that filled the room, or
// after anything else, it reads.
TEST_F(SerialDriverTest, TheRunBeforeATakeReadsOnlyWhenTheWaitMayHaveLeftSomething) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  port.Arrive("trickle");
  driver.OnReady(POLLIN);
  EXPECT_FALSE(driver.DeviceMayHoldMore());
  int reads = port.reads;
  driver.ReceivePending();
  EXPECT_EQ(port.reads, reads);
  // Only once: the next take's run reads.
  driver.ReceivePending();
  EXPECT_EQ(port.reads, reads + 1);

  int16_t status = 1;
  TakeAll(status);
  port.Arrive(Letters(kRingSize + 10));
  driver.OnReady(POLLIN);
  EXPECT_TRUE(driver.DeviceMayHoldMore());
  TakeAll(status);
  reads = port.reads;
  driver.ReceivePending();
  EXPECT_EQ(port.reads, reads + 1);
  EXPECT_EQ(TakeAll(status), Letters(10, kRingSize));
}

TEST_F(SerialDriverTest, HandshakeCtsHoldsTheSenderAboveEighteenHundred) {
  ASSERT_EQ(OpenCom1(kCts), kCommDone);
  Arrive(Letters(1800));
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
  Arrive("x");
  EXPECT_TRUE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x09);
  // More bytes while held change nothing on the line.
  Arrive(Letters(100));
  EXPECT_EQ(port.LastModemControl(), 0x09);
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status).size(), 1901u);
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
}

TEST_F(SerialDriverTest, AResetEndsAHold) {
  ASSERT_EQ(OpenCom1(kCts), kCommDone);
  Arrive(Letters(1801));
  ASSERT_EQ(port.LastModemControl(), 0x09);
  driver.Reset();
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
  EXPECT_EQ(driver.ReceiveCount(), 0);
}

TEST_F(SerialDriverTest, HandshakeNoneNeverDropsRts) {
  ASSERT_EQ(OpenCom1(kNone), kCommDone);
  Arrive(Letters(2048));
  Arrive(Letters(500));
  EXPECT_EQ(CountModemWrites(0x09), 0);
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
}

TEST_F(SerialDriverTest, OpeningTheOpenPortAgainKeepsUnreadBytes) {
  ASSERT_EQ(OpenCom1(kNone), kCommDone);
  Arrive("unread");
  ASSERT_EQ(driver.Open(kCom1, 8, 0, 1, 8, kCts), kCommDone);
  EXPECT_EQ(port.opens, 1);
  ASSERT_EQ(port.formats.size(), 2u);
  EXPECT_EQ(port.formats[1].lineControl, 0x03);
  EXPECT_EQ(port.formats[1].divisor, 12);
  EXPECT_EQ(driver.Handshake(), kCts);
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), "unread");
  EXPECT_EQ(status, kCommDone);
}

TEST_F(SerialDriverTest, TheOtherPortIsRefusedWhileOneIsOpen) {
  ASSERT_EQ(OpenCom1(kNone), kCommDone);
  Arrive("kept");
  EXPECT_EQ(driver.Open(kCom2, 6, kEven, 1, 7, kCts), kCommRefused);
  EXPECT_EQ(driver.PortNumber(), kCom1);
  EXPECT_EQ(driver.Handshake(), kNone);
  EXPECT_EQ(port.formats.size(), 1u);
  EXPECT_EQ(driver.ReceiveCount(), 4);
}

TEST_F(SerialDriverTest, AFrameTheLineCannotCarryIsRefusedAndChangesNothing) {
  struct Case {
    int16_t baudCode, parity, stopBits, dataBits;
  };
  const Case cases[] = {{6, 3, 1, 4}, {6, 3, 1, 9}, {6, 3, 0, 7}, {6, 3, 3, 7},
                        {6, 2, 1, 7}, {0, 3, 1, 7}, {13, 3, 1, 7}};
  ASSERT_EQ(OpenCom1(kNone), kCommDone);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.baudCode << "," << c.parity << "," << c.stopBits << "," << c.dataBits);
    EXPECT_EQ(driver.Open(kCom1, c.baudCode, c.parity, c.stopBits, c.dataBits, kCts), kCommRefused);
    EXPECT_EQ(driver.Handshake(), kNone);
    EXPECT_EQ(port.formats.size(), 1u);
  }
  SerialDriver closed(port);
  EXPECT_EQ(closed.Open(kCom1, 6, 3, 1, 9, kNone), kCommRefused);
  EXPECT_FALSE(closed.IsOpen());
}

TEST_F(SerialDriverTest, ALineThatCannotBeHadIsNotOpened) {
  port.RefuseOpen(true);
  EXPECT_EQ(OpenCom1(), kCommRefused);
  EXPECT_FALSE(driver.IsOpen());
  EXPECT_EQ(driver.Fd(), -1);
}

TEST_F(SerialDriverTest, AFirstOpenAfterACloseStartsWithEmptyRings) {
  ASSERT_EQ(OpenCom1(kCts), kCommDone);
  port.Lose(1);
  Arrive(Letters(2048));
  ASSERT_TRUE(driver.OverflowMark());
  ASSERT_TRUE(driver.HoldMark());
  driver.CloseHangUp();
  ASSERT_EQ(OpenCom1(kNone), kCommDone);
  EXPECT_EQ(driver.ReceiveCount(), 0);
  EXPECT_FALSE(driver.OverflowMark());
  EXPECT_FALSE(driver.HoldMark());
  EXPECT_EQ(port.LastModemControl(), 0x0B);
}

TEST_F(SerialDriverTest, TheTwoClosesAndAClosedPort) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  driver.CloseHangUp();
  EXPECT_EQ(port.LastModemControl(), 0x00);
  EXPECT_FALSE(port.closedKeepingLine);
  EXPECT_FALSE(driver.IsOpen());

  ASSERT_EQ(OpenCom1(), kCommDone);
  driver.CloseKeepLine();
  EXPECT_EQ(port.LastModemControl(), 0x01);
  EXPECT_TRUE(port.closedKeepingLine);
  EXPECT_EQ(port.closes, 2);

  driver.CloseKeepLine();
  EXPECT_EQ(port.closes, 2);
  int16_t status = 0;
  TakeAll(status);
  EXPECT_EQ(status, kCommNotOpen);
  EXPECT_EQ(driver.PolledByteOutput('x'), kCommNotOpen);
  EXPECT_EQ(driver.PolledTextOutput("x"), kCommNotOpen);
  EXPECT_EQ(driver.QueuedTextOutput("x"), kCommNotOpen);
  EXPECT_EQ(driver.SetDtr(1), kCommNotOpen);
  EXPECT_EQ(driver.SetRts(1), kCommNotOpen);
  EXPECT_EQ(port.sent, "");
}

TEST_F(SerialDriverTest, DtrAndRtsKeepTheOtherModemControlBits) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  EXPECT_EQ(driver.SetDtr(0), kCommDone);
  EXPECT_EQ(port.LastModemControl(), 0x0A);
  EXPECT_EQ(driver.SetRts(0), kCommDone);
  EXPECT_EQ(port.LastModemControl(), 0x08);
  EXPECT_EQ(driver.SetDtr(5), kCommDone);
  EXPECT_EQ(port.LastModemControl(), 0x09);
  EXPECT_EQ(driver.SetRts(-1), kCommDone);
  EXPECT_EQ(port.LastModemControl(), 0x0B);
}

TEST_F(SerialDriverTest, PolledTextOutputStopsAtATimeOut) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  EXPECT_EQ(driver.PolledTextOutput(""), 0);
  EXPECT_EQ(driver.PolledTextOutput("ATDT"), 4);
  EXPECT_EQ(port.sent, "ATDT");
  port.SetWriteRoom(2);
  EXPECT_EQ(driver.PolledTextOutput("LOGIN"), 2);
  EXPECT_EQ(port.sent, "ATDTLO");
  // The transmitter stayed busy for the whole time-out.
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
  // Not even the first byte: a time-out, not a count of 0.
  EXPECT_EQ(driver.PolledTextOutput("LOGIN"), kCommTimeOut);
  EXPECT_EQ(port.sent, "ATDTLO");
}

TEST_F(SerialDriverTest, HandshakeCtsWaitsForCtsAndDsr) {
  struct Case {
    uint8_t modemStatus;
    int16_t result;
  };
  const Case cases[] = {{kModemCts | kModemDsr, kCommDone},
                        {kModemCts, kCommTimeOut},
                        {kModemDsr, kCommTimeOut},
                        {0, kCommTimeOut}};
  ASSERT_EQ(OpenCom1(kCts), kCommDone);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.modemStatus));
    port.sent.clear();
    port.pausedMs = 0;
    port.SetModemStatus(c.modemStatus);
    EXPECT_EQ(driver.PolledByteOutput('z'), c.result);
    EXPECT_EQ(port.sent, c.result == kCommDone ? "z" : "");
    // While the lines are down the wait goes on for the whole time-out.
    EXPECT_EQ(port.pausedMs, c.result == kCommDone ? 0 : kTransmitTimeOutMs);
  }
  // Without handshake the modem lines are not looked at.
  ASSERT_EQ(driver.Open(kCom1, 6, kEven, 1, 7, kNone), kCommDone);
  EXPECT_EQ(driver.PolledByteOutput('n'), kCommDone);
}

// A key watch that reports Esc from its n-th question on, and counts them.
class EscAfter : public KeyWatch {
 public:
  explicit EscAfter(int n) : n_(n) {}
  bool EscTyped() override { return ++asked >= n_; }
  int asked = 0;

 private:
  int n_;
};

// While the transmitter takes nothing the keyboard is asked between short
// slices, so an Esc ends the wait long before the time-out; without one the
// wait lasts the whole time-out. A transmitter that takes the byte at once
// never has the keyboard asked.
TEST_F(SerialDriverTest, AnEscTypedWhileTheTransmitterIsBusyEndsTheWait) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  EscAfter never(1000000);
  driver.SetKeyWatch(&never);
  EXPECT_EQ(driver.PolledByteOutput('a'), kCommDone);
  EXPECT_EQ(never.asked, 0);

  port.SetWriteRoom(0);
  EXPECT_EQ(driver.PolledByteOutput('b'), kCommTimeOut);
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
  EXPECT_GE(never.asked, kTransmitTimeOutMs / kKeyWatchMs);

  EscAfter third(3);
  driver.SetKeyWatch(&third);
  port.waitedMs = 0;
  EXPECT_EQ(driver.PolledTextOutput("cd"), kCommTimeOut);
  EXPECT_EQ(third.asked, 3);
  EXPECT_LE(port.waitedMs, 2 * kKeyWatchMs);
  // An Esc already typed: the send gives up at its first look.
  port.waitedMs = 0;
  EXPECT_EQ(driver.PolledByteOutput('e'), kCommTimeOut);
  EXPECT_EQ(port.waitedMs, 0);
  EXPECT_EQ(port.sent, "a");
  driver.SetKeyWatch(nullptr);
}

TEST_F(SerialDriverTest, QueuedOutputLosesUnreadBytesAndSendsTheText) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  Arrive("unread");
  EXPECT_EQ(driver.QueuedTextOutput("hello"), 0);
  EXPECT_EQ(driver.ReceiveCount(), 0);
  EXPECT_EQ(port.sent, "hello");
  EXPECT_EQ(driver.TransmitCount(), 0);
  EXPECT_EQ(driver.QueuedTextOutput(""), 0);
}

TEST_F(SerialDriverTest, QueuedBytesGoOutWhenTheLineIsWritable) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  port.SetWriteRoom(1);
  EXPECT_EQ(driver.QueuedTextOutput("hello"), 0);
  EXPECT_EQ(port.sent, "h");
  EXPECT_EQ(driver.TransmitCount(), 4);
  EXPECT_EQ(driver.Events(), POLLIN | POLLOUT);
  // Polled output does not overtake the queue.
  EXPECT_EQ(driver.PolledTextOutput("x"), kCommTimeOut);
  EXPECT_EQ(port.sent, "h");
  port.SetWriteRoom(-1);
  driver.OnReady(POLLOUT);
  EXPECT_EQ(port.sent, "hello");
  EXPECT_EQ(driver.TransmitCount(), 0);
  EXPECT_EQ(driver.Events(), POLLIN);
}

TEST_F(SerialDriverTest, QueuedOutputStopsWhenTheTransmitRingFills) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  port.SetWriteRoom(1);
  // One byte goes out polled, 2048 fill the ring, the last 10 are dropped.
  EXPECT_EQ(driver.QueuedTextOutput(Letters(2059)), 2049);
  EXPECT_EQ(driver.TransmitCount(), 2048);
  port.SetWriteRoom(-1);
  EXPECT_TRUE(driver.DrainTransmit());
  EXPECT_EQ(port.sent, Letters(2049));
}

TEST_F(SerialDriverTest, DrainingAStuckQueueTimesOut) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  port.SetWriteRoom(1);
  ASSERT_EQ(driver.QueuedTextOutput("abc"), 0);
  EXPECT_FALSE(driver.DrainTransmit());
  EXPECT_EQ(driver.TransmitCount(), 2);
  EXPECT_EQ(port.waitedMs, kTransmitTimeOutMs);
}

TEST_F(SerialDriverTest, TheWaitWatchesTheLineOnlyWhileItIsThere) {
  EXPECT_EQ(driver.Fd(), -1);
  EXPECT_EQ(driver.Events(), 0);
  ASSERT_EQ(OpenCom1(), kCommDone);
  EXPECT_GE(driver.Fd(), 0);
  EXPECT_EQ(driver.Events(), POLLIN);

  port.Arrive("last words");
  port.Unplug();
  const LineNews news = driver.OnReady(POLLIN | POLLHUP);
  EXPECT_EQ(news.taken, 10u);
  EXPECT_TRUE(news.changed) << "a serving that finds the line gone says so";
  EXPECT_EQ(driver.Fd(), -1);
  EXPECT_EQ(driver.Events(), 0);
  // What came before the line went is still delivered; then nothing.
  int16_t status = 1;
  EXPECT_EQ(TakeAll(status), "last words");
  EXPECT_EQ(status, kCommDone);
  driver.ReceiveHandler();
  TakeAll(status);
  EXPECT_EQ(status, kCommNothing);
  EXPECT_EQ(driver.PolledTextOutput("x"), kCommTimeOut);
  EXPECT_EQ(driver.PolledByteOutput('x'), kCommTimeOut);
  EXPECT_EQ(port.sent, "");
  driver.CloseKeepLine();
  EXPECT_FALSE(driver.IsOpen());
}

// A line that hangs up while the ring cannot take all the device holds: the
// serving reads what there is room for and gives the line up only once the
// rest has been read, so the loss is told after every byte.
// A line whose reads also carry its own protocol (a server's Telnet),
// which never reaches the ring.
class ProtocolPort : public FakeSerialPort {
 public:
  int Read(uint8_t* buffer, int capacity) override {
    protocol_ += framing;
    framing = 0;
    return FakeSerialPort::Read(buffer, capacity);
  }
  uint64_t ProtocolBytesRead() const override { return protocol_; }
  uint64_t framing = 0;  // read at the next read, as no data

 private:
  uint64_t protocol_ = 0;
};

// A serving that read only the server's own bytes (an answer, a pause
// ended, a note) found news all the same: the wait for the line ends, so
// the program looks at what it brought.
TEST(SerialDriverNews, WhatTheServerSaidOfItsOwnIsNewsWithoutAByteOfData) {
  ProtocolPort port;
  SerialDriver driver(port);
  ASSERT_EQ(driver.Open(kCom1, 6, kEven, 1, 7, kNone), kCommDone);
  port.framing = 9;
  const LineNews news = driver.OnReady(kLineReadable);
  EXPECT_TRUE(news.Any());
  EXPECT_EQ(news.taken, 9u);
  EXPECT_EQ(driver.ReceiveCount(), 0);
  port.Arrive("ok");
  port.framing = 3;
  EXPECT_EQ(driver.OnReady(kLineReadable).taken, 5u);
}

TEST_F(SerialDriverTest, AHangUpWithMoreThanTheRingHoldsIsToldAfterTheLastByte) {
  ASSERT_EQ(OpenCom1(), kCommDone);
  const std::string sent(kRingSize + 700, 'w');
  port.Arrive(sent);
  port.Unplug();
  LineNews news = driver.OnReady(POLLIN | POLLHUP);
  EXPECT_EQ(news.taken, static_cast<uint32_t>(kRingSize));
  EXPECT_TRUE(news.more);
  EXPECT_FALSE(news.changed);
  EXPECT_TRUE(driver.Full());
  EXPECT_FALSE(driver.LineGone());
  EXPECT_EQ(driver.Events(), 0) << "a full ring is left to the device";
  int16_t status = 1;
  std::string taken = TakeAll(status);
  // The wait serves it again: the rest of what the device held, then the loss.
  news = driver.OnReady(POLLIN | POLLHUP);
  EXPECT_EQ(news.taken, 700u);
  EXPECT_FALSE(news.more);
  EXPECT_TRUE(news.changed);
  EXPECT_TRUE(driver.LineGone());
  taken += TakeAll(status);
  EXPECT_EQ(taken, sent);
}

}  // namespace
}  // namespace kestravo
