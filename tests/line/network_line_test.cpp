// A line on another machine: raw TCP and Telnet with RFC 2217's serial-port
// control. What only a scripted server can show (a refusal, silence, answers
// held back, notices) is played by support/fake_com_port_server; the rest
// runs through Debian's ser2net in front of a pseudo-terminal whose other
// side the test holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "line/com_port_option.h"
#include "line/line_port.h"
#include "line/rfc2217_port.h"
#include "line/tcp_port.h"
#include "serial/comm.h"
#include "support/fake_com_port_server.h"
#include "support/pty_pair.h"
#include "support/read_port.h"
#include "support/scoped_variable.h"
#include "support/ser2net_process.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::ComPortFrame;
using test::FakeComPortServer;
using test::Ser2netAccepter;
using test::Ser2netProcess;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

LineFormat Format(int32_t rate, int16_t dataBits, int16_t parity, int16_t handshake = 0) {
  LineFormat format;
  format.rate = rate;
  format.dataBits = dataBits;
  format.parityCode = parity;
  format.stopBits = 1;
  format.handshake = handshake;
  return format;
}

std::string Rfc2217Name(const FakeComPortServer& server) {
  return "rfc2217:127.0.0.1:" + std::to_string(server.Port());
}

using test::ReadPort;

// Waits, reading, until the port's line has gone; false when it stayed.
bool UntilGone(SerialPort& port) {
  for (int i = 0; i < 500 && !port.Gone(); ++i) {
    uint8_t buffer[256];
    if (port.Read(buffer, sizeof buffer) != 0) continue;
    pollfd watched{port.Fd(), POLLIN, 0};
    poll(&watched, 1, 10);
  }
  return port.Gone();
}

TEST(Rfc2217Line, CommOpenSendsTheSettingsAndRaisesDtrAndRts) {
  struct Case {
    const char* settings;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"COM1:,2400,E,7,1,NONE",
       {ComPortSetBaudRate(2400), ComPortSetDataSize(7), ComPortSetParity(3), ComPortSetStopSize(1),
        ComPortSetControl(kControlNoFlow), ComPortSetLineStateMask(kLineStateOverrun),
        ComPortPurgeData(kPurgeReceive), ComPortSetControl(kControlDtrOn),
        ComPortSetControl(kControlRtsOn)}},
      {"COM1:,19200,O,8,2,CTS",
       {ComPortSetBaudRate(19200), ComPortSetDataSize(8), ComPortSetParity(1),
        ComPortSetStopSize(2), ComPortSetControl(kControlHardwareFlow),
        ComPortSetLineStateMask(kLineStateOverrun), ComPortPurgeData(kPurgeReceive),
        ComPortSetControl(kControlDtrOn), ComPortSetControl(kControlRtsOn)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    FakeComPortServer server({});
    test::ScopedVariable com1("KESTRAVO_COM1", Rfc2217Name(server));
    Comm comm;
    ASSERT_EQ(comm.CommOpen(c.settings), 0) << DescribeOpenError(comm.LastOpenError());
    ASSERT_TRUE(server.WaitForMessage(ComPortSetControl(kControlRtsOn)));
    EXPECT_EQ(server.Messages(), c.messages);
    comm.CommCloseKeepLine();
  }
}

// The dialer's two ways of throwing received text away, as the server sees
// them: the take before a login purges only what the server holds for us,
// so the login just sent still reaches the device; a flush purges both ways.
TEST(Rfc2217Line, TheTakeBeforeALoginPurgesOnlyWhatCameAndAFlushBothWays) {
  FakeComPortServer server({});
  test::ScopedVariable com1("KESTRAVO_COM1", Rfc2217Name(server));
  Comm comm;
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0) << DescribeOpenError(comm.LastOpenError());
  ASSERT_TRUE(server.WaitForMessage(ComPortSetControl(kControlRtsOn)));
  const size_t atOpen = server.Messages().size();
  comm.CommSend("GUEST:101;PW\r");
  comm.CommDiscardReceived();
  ASSERT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeReceive), 5000, 2));
  const auto since = [&] {
    const std::vector<std::string> all = server.Messages();
    return std::vector<std::string>(all.begin() + static_cast<long>(atOpen), all.end());
  };
  EXPECT_EQ(since(), std::vector<std::string>{ComPortPurgeData(kPurgeReceive)});
  comm.CommFlush();
  ASSERT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeTransmit)));
  EXPECT_EQ(since(), (std::vector<std::string>{ComPortPurgeData(kPurgeReceive),
                                               ComPortPurgeData(kPurgeReceive),
                                               ComPortPurgeData(kPurgeTransmit)}));
  comm.CommCloseKeepLine();
}

TEST(Rfc2217Line, ReconfiguringTheOpenLineSendsTheNewSettingsOnTheSameConnection) {
  FakeComPortServer server({});
  test::ScopedVariable com1("KESTRAVO_COM1", Rfc2217Name(server));
  Comm comm;
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  ASSERT_TRUE(server.WaitForMessage(ComPortSetControl(kControlRtsOn)));
  const size_t before = server.Messages().size();
  ASSERT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), 0);
  const std::vector<std::string> messages = server.Messages();
  EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<long>(before), messages.end()),
            (std::vector<std::string>{ComPortSetBaudRate(2400), ComPortSetDataSize(8),
                                      ComPortSetParity(0), ComPortSetStopSize(1),
                                      ComPortSetControl(kControlNoFlow)}));
  EXPECT_TRUE(comm.IsOpen());
  comm.CommCloseKeepLine();
}

// Each case: what the server does, and what the message says.
TEST(NetworkLine, EveryOpenFailureIsExplained) {
  using N = FakeComPortServer::Negotiation;
  struct Case {
    const char* name;
    N negotiation;
    bool answerSettings;
    uint32_t answeredRate;
    bool answerPurges;
    const char* closingText;
    const char* expected;
  };
  const Case cases[] = {
      {"a server that refuses COM-PORT-OPTION", N::Refuse, true, 0, true, "",
       "but the server there refuses serial-port control (Telnet's COM-PORT-OPTION, RFC 2217). "
       "Set the server's accepter to telnet(rfc2217), or name a raw TCP accepter as "
       "tcp:127.0.0.1:"},
      {"a plain TCP listener", N::Silent, true, 0, true, "",
       "but the server there did not take up serial-port control (Telnet's COM-PORT-OPTION, "
       "RFC 2217) within 0.3 seconds: it is no RFC 2217 server. Set the server's accepter to "
       "telnet(rfc2217)"},
      {"settings not answered", N::Agree, false, 0, true, "",
       "but the server there did not answer the line's settings (2400 baud, 7 data bits, parity "
       "E, 1 stop bit) within 0.3 seconds."},
      {"the purge not answered", N::Agree, true, 0, false, "",
       "but the server there did not answer the purge of what its device had received "
       "(PURGE-DATA) within 0.3 seconds."},
      {"another rate set", N::Agree, true, 9600, true, "",
       "but the server there did not take the line's settings: asked 2400 baud, 7 data bits, "
       "parity E, 1 stop bit, it set 9600 baud, 7 data bits, parity E, 1 stop bit."},
      {"a line in use", N::Close, true, 0, true, "\r\nPort already in use\r\n",
       "but the server there closed the connection before the line was ready (it said \"Port "
       "already in use\"). Another program may be using the line"},
  };
  LineOptions options;
  options.answerWaitMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPortServer::Script script;
    script.negotiation = c.negotiation;
    script.answerSettings = c.answerSettings;
    script.answeredRate = c.answeredRate;
    script.answerPurges = c.answerPurges;
    script.closingText = c.closingText;
    FakeComPortServer server(script);
    test::ScopedVariable com1("KESTRAVO_COM1", Rfc2217Name(server));
    Comm comm(options);
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
    EXPECT_FALSE(comm.IsOpen());
    const std::string message = DescribeOpenError(comm.LastOpenError());
    EXPECT_EQ(message.rfind("COM1: stands for " + Rfc2217Name(server) + " (KESTRAVO_COM1), ", 0),
              0u)
        << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_TRUE(server.WaitForClose()) << "the connection is given up";
  }
}

// The switch of the open line's settings (to 8 bits for a network
// service): each failure says its own cause.
TEST(NetworkLine, AFailedSwitchOfTheSettingsSaysWhy) {
  enum class Then { Silent, OtherRate, Reset };
  struct Case {
    const char* name;
    bool rfc2217;
    Then then;
    std::string expected;  // after "COM1: stands for NAME (KESTRAVO_COM1), but "
  };
  const Case cases[] = {
      {"not answered", true, Then::Silent,
       "the server there did not answer the line's new settings (2400 baud, 8 data bits, parity "
       "N, 1 stop bit) within 0.3 seconds."},
      {"another rate set", true, Then::OtherRate,
       "the server there did not take the line's new settings: asked 2400 baud, 8 data bits, "
       "parity N, 1 stop bit, it set 9600 baud, 8 data bits, parity N, 1 stop bit."},
      {"a reset over RFC 2217", true, Then::Reset, "the line has gone: the connection to "},
      {"a reset over raw TCP, read", false, Then::Reset, "the line has gone: the connection to "},
  };
  LineOptions options;
  options.answerWaitMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPortServer::Script script;
    if (!c.rfc2217) script.negotiation = FakeComPortServer::Negotiation::Silent;
    FakeComPortServer server(script);
    const std::string name =
        (c.rfc2217 ? "rfc2217:127.0.0.1:" : "tcp:127.0.0.1:") + std::to_string(server.Port());
    test::ScopedVariable com1("KESTRAVO_COM1", name);
    Comm comm(options);
    ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0) << DescribeOpenError(comm.LastOpenError());
    switch (c.then) {
      case Then::Silent:
        server.AnswerSettings(false);
        break;
      case Then::OtherRate:
        server.AnswerSettings(true, 9600);
        break;
      case Then::Reset:
        server.ResetConnection();
        ASSERT_TRUE(server.WaitForClose());
        // A raw TCP line has nothing to wait for in the switch: the reset is
        // known once it has been read.
        for (int i = 0; !c.rfc2217 && i < 500 && !comm.LineGone(); ++i) {
          int16_t status = 0;
          comm.CommReceive(status);
          poll(nullptr, 0, 10);
        }
        break;
    }
    EXPECT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), -1);
    const std::string message = DescribeOpenError(comm.LastOpenError());
    EXPECT_EQ(message.rfind("COM1: stands for " + name + " (KESTRAVO_COM1), but " + c.expected, 0),
              0u)
        << message;
    if (c.then == Then::Reset) {
      EXPECT_NE(message.find("127.0.0.1 port " + std::to_string(server.Port()) + " broke ("),
                std::string::npos)
          << message;
    }
    EXPECT_TRUE(comm.IsOpen()) << "the line stays as it was";
  }
}

TEST(NetworkLine, NamesThatReachNoServerAreExplained) {
  const std::string port = std::to_string(test::FreeTcpPort());
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"tcp:127.0.0.1:" + port,
       "COM1: stands for tcp:127.0.0.1:" + port + " (KESTRAVO_COM1), but 127.0.0.1 port " + port +
           " refuses the connection: nothing listens there. Check that ser2net (or the line's "
           "other server) runs there, and the port in KESTRAVO_COM1."},
      {"rfc2217:127.0.0.1:" + port, "but 127.0.0.1 port " + port + " refuses the connection"},
      {"rfc2217:no-such-host.invalid:2000",
       "COM1: stands for rfc2217:no-such-host.invalid:2000 (KESTRAVO_COM1), but the host "
       "no-such-host.invalid is not known ("},
      {"tcp:",
       "COM1: stands for tcp: (KESTRAVO_COM1), which is no line. Name a serial device "
       "(such as /dev/ttyUSB0), tcp:HOST:PORT for a raw TCP line or rfc2217:HOST:PORT "
       "for Telnet with serial-port control (RFC 2217); HOST is a name, an IPv4 address "
       "or an IPv6 address in brackets, PORT a number from 1 to 65535."},
      {"rfc2217:host:0", "COM1: stands for rfc2217:host:0 (KESTRAVO_COM1), which is no line."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedVariable com1("KESTRAVO_COM1", c.name);
    Comm comm;
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
    const std::string message = DescribeOpenError(comm.LastOpenError());
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

TEST(Rfc2217Line, DataGoesBothWaysWithEvery255Doubled) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0))) << port.LastOpenError().explanation;
  server.Send(std::string("a") + Bytes({255, 255}) + "b" + ComPortFrame(Bytes({107, 0x30})) + "\r" +
              Bytes({0}) + "c");
  EXPECT_EQ(ReadPort(port, 6), std::string("a\xff"
                                           "b\r",
                                           4) +
                                   Bytes({0}) + "c");
  const std::string sent = std::string("x\xffy\r\n", 5);
  ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(sent.data()), 5), 5);
  ASSERT_TRUE(server.WaitForData("y\r\n"));
  EXPECT_EQ(server.Data(), sent) << "no NUL after the CR, one 255";
  port.Close(true);
}

TEST(Rfc2217Line, ModemLinesComeFromTheLastNoticeAndTheClosesSetDtr) {
  for (bool keepLine : {true, false}) {
    SCOPED_TRACE(keepLine ? "keep-line close" : "hang-up close");
    FakeComPortServer server({});
    test::ScopedVariable com1("KESTRAVO_COM1", Rfc2217Name(server));
    Comm comm;
    ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    server.Send(ComPortFrame(Bytes({107, 0x10})));
    comm.CommSetDtr(0);  // the driver's own writes go through too
    ASSERT_TRUE(server.WaitForMessage(ComPortSetControl(kControlDtrOff)));
    if (keepLine) {
      comm.CommCloseKeepLine();
    } else {
      comm.CommCloseHangUp();
    }
    ASSERT_TRUE(server.WaitForClose());
    std::string lastDtr;
    for (const std::string& m : server.Messages())
      if (m == ComPortSetControl(kControlDtrOn) || m == ComPortSetControl(kControlDtrOff))
        lastDtr = m;
    EXPECT_EQ(lastDtr, ComPortSetControl(keepLine ? kControlDtrOn : kControlDtrOff));
  }
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  EXPECT_EQ(port.ModemStatus(), kModemCts | kModemDsr) << "before any notice";
  for (uint8_t state : {0x00, 0x31, 0x20}) {
    SCOPED_TRACE(static_cast<int>(state));
    server.Send(ComPortFrame(Bytes({107, state})));
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
      seen = port.ModemStatus() == (state & 0x30);
      if (!seen) usleep(2000);
    }
    EXPECT_TRUE(seen);
  }
}

// The port's own close leaves DTR as it says, whatever was set last: raised
// to keep the line, dropped to hang up.
TEST(Rfc2217Line, TheCloseLeavesDtrAsItSays) {
  for (bool keepLine : {true, false}) {
    SCOPED_TRACE(keepLine ? "keep-line close" : "hang-up close");
    FakeComPortServer server({});
    Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
    ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
    const uint8_t before = keepLine ? 0 : kModemDtr | kModemRts;
    port.SetModemControl(before);
    ASSERT_TRUE(
        server.WaitForMessage(ComPortSetControl(keepLine ? kControlDtrOff : kControlDtrOn)));
    port.Close(keepLine);
    ASSERT_TRUE(server.WaitForClose());
    const std::vector<std::string> messages = server.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), ComPortSetControl(keepLine ? kControlDtrOn : kControlDtrOff));
  }
}

// What the dialer throws away of what it received goes at the server too,
// and only that: what it has just sent (a login on its way to the device)
// must still go out. A flush of both buffers purges both ways.
TEST(Rfc2217Line, DiscardingInputPurgesTheServersReceiveSideAndDropsWhatComesBeforeTheAnswer) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  server.Send("old text");
  pollfd watched{port.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 5000), 1);
  uint8_t buffer[3];
  ASSERT_EQ(port.Read(buffer, 3), 3);  // the rest is held, unread
  server.HoldPurges(true);
  port.DiscardInput();
  // The open asked for one purge already; this is the second.
  ASSERT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeReceive), 5000, 2));
  // Sent before the server had purged: on its way, not yet read, and so
  // thrown away.
  server.Send("late");
  server.AnswerPurges();
  server.Send("new");
  EXPECT_EQ(ReadPort(port, 3), "new");
  for (const std::string& m : server.Messages()) {
    EXPECT_NE(m, ComPortPurgeData(kPurgeTransmit));
    EXPECT_NE(m, ComPortPurgeData(kPurgeBoth));
  }
  port.DiscardOutput();
  EXPECT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeTransmit)));
  port.Close(true);
}

// What the port had read ahead of the driver (with the modem lines' notices)
// goes with a discard too.
TEST(Rfc2217Line, WhatWasReadAheadWithTheModemLinesIsDiscardedToo) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  server.Send("old text" + ComPortFrame(Bytes({107, 0x10})));
  bool read = false;
  for (int i = 0; i < 2500 && !read; ++i) {
    read = port.ModemStatus() == kModemCts;
    if (!read) usleep(2000);
  }
  ASSERT_TRUE(read) << "the notice after the text has been read";
  port.DiscardInput();
  ASSERT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeReceive), 5000, 2));
  server.Send("new");
  EXPECT_EQ(ReadPort(port, 3), "new");
  port.Close(true);
}

// An open that fails gives the connection up at once: the server's line is
// free for the next client, though the port lives on.
TEST(Rfc2217Line, AFailedOpenGivesTheConnectionUpAtOnce) {
  FakeComPortServer::Script script;
  script.negotiation = FakeComPortServer::Negotiation::Refuse;
  FakeComPortServer server(script);
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  EXPECT_FALSE(port.Open(0, Format(2400, 8, 0)));
  EXPECT_EQ(port.Fd(), -1);
  EXPECT_TRUE(server.WaitForClose());
}

TEST(Rfc2217Line, WhatTheServerSendsBeforeTheOpensPurgeIsAnsweredIsNotKept) {
  FakeComPortServer::Script script;
  script.answerPurges = false;
  FakeComPortServer server(script);
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  bool opened = false;
  std::thread open([&] { opened = port.Open(0, Format(2400, 8, 0)); });
  ASSERT_TRUE(server.WaitForMessage(ComPortPurgeData(kPurgeReceive)));
  server.Send("what the device had before");
  server.AnswerPurges();
  server.Send("after");
  open.join();
  ASSERT_TRUE(opened) << port.LastOpenError().explanation;
  EXPECT_EQ(ReadPort(port, 5), "after");
}

// The server's answer to one of our messages, framed: the same message
// with the server's number.
std::string AnswerTo(std::string message) {
  message[0] = static_cast<char>(static_cast<uint8_t>(message[0]) + kComPortServerOffset);
  return ComPortFrame(message);
}

// A server that puts what its device had between its answers to the
// settings: none of it is the line's, though the purge has not yet been
// asked when it comes.
TEST(Rfc2217Line, WhatTheServerSendsBetweenItsAnswersToTheSettingsIsNotKept) {
  FakeComPortServer::Script script;
  script.answerSettings = false;
  FakeComPortServer server(script);
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  bool opened = false;
  std::thread open([&] { opened = port.Open(0, Format(2400, 8, 0)); });
  ASSERT_TRUE(server.WaitForMessage(ComPortSetControl(kControlNoFlow)));
  server.Send(AnswerTo(ComPortSetBaudRate(2400)) + "what the device had" +
              AnswerTo(ComPortSetDataSize(8)) + AnswerTo(ComPortSetParity(0)) + "more of it" +
              AnswerTo(ComPortSetStopSize(1)) + AnswerTo(ComPortSetControl(kControlNoFlow)));
  // The purge's answer goes before what follows.
  const bool purgeAsked = server.WaitForMessage(ComPortPurgeData(kPurgeReceive));
  server.Send("after");
  open.join();
  ASSERT_TRUE(purgeAsked);
  ASSERT_TRUE(opened) << port.LastOpenError().explanation;
  EXPECT_EQ(ReadPort(port, 5), "after");
}

// A wait that ends on Esc, as if the user had typed it, once `escNow`
// holds. The connection's own wait is made as usual; the others look at
// the line for a moment at a time, so that `escNow` is asked again soon.
class EscWhen : public LineWait {
 public:
  explicit EscWhen(std::function<bool()> escNow) : escNow_(std::move(escNow)) {}
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice) override {
    if (events == POLLOUT) return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
    if (escNow_()) return Result{End::Esc, 0};
    return PlainLineWait().WaitFor(fd, events, std::min(deadlineMs, MonotonicMs() + 10), notice);
  }

 private:
  std::function<bool()> escNow_;
};

// Esc while the server's answers are awaited leaves: no failure is told.
TEST(Rfc2217Line, EscWhileTheAnswersAreAwaitedLeavesWithoutAFailure) {
  using N = FakeComPortServer::Negotiation;
  for (N negotiation : {N::Silent, N::Agree}) {
    SCOPED_TRACE(negotiation == N::Silent ? "COM-PORT-OPTION awaited" : "the settings awaited");
    FakeComPortServer::Script script;
    script.negotiation = negotiation;
    script.answerSettings = false;
    FakeComPortServer server(script);
    Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
    EscWhen wait([&] {
      return negotiation == N::Silent || server.WaitForMessage(ComPortSetBaudRate(2400), 0);
    });
    port.SetLineWait(wait);
    EXPECT_FALSE(port.Open(0, Format(2400, 8, 0)));
    EXPECT_TRUE(port.LastOpenError().left) << port.LastOpenError().explanation;
    EXPECT_NE(port.LastOpenError().explanation.find("Esc was typed before the line was ready"),
              std::string::npos)
        << port.LastOpenError().explanation;
    EXPECT_EQ(port.Fd(), -1);
  }
}

TEST(Rfc2217Line, AServerThatAsksForAPauseHoldsTheTransmitter) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  server.Send(ComPortFrame(Bytes({108})));
  // Once the pause has been read, the transmitter stays busy.
  bool held = false;
  for (int i = 0; i < 1000 && !held; ++i) {
    held = !port.WaitWritable(50);
    if (!held) usleep(5000);
  }
  EXPECT_TRUE(held);
  const uint8_t byte = 'q';
  EXPECT_EQ(port.Write(&byte, 1), 0);
  server.Send(ComPortFrame(Bytes({109})));
  EXPECT_TRUE(port.WaitWritable(5000));
  EXPECT_EQ(port.Write(&byte, 1), 1);
  ASSERT_TRUE(server.WaitForData("q"));
}

TEST(Rfc2217Line, OverrunsTheServerReportsAreCountedAsLosses) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  EXPECT_EQ(port.LostCount(), 0u);
  server.Send(ComPortFrame(Bytes({106, 0x02})) + "x" + ComPortFrame(Bytes({106, 0x60})) + "y" +
              ComPortFrame(Bytes({106, 0x02})) + "z");
  EXPECT_EQ(ReadPort(port, 3), "xyz");
  EXPECT_EQ(port.LostCount(), 2u);
}

// The line's going names the server and what it did: a close, or a reset.
TEST(NetworkLine, AConnectionTheServerClosesIsALineThatHasGone) {
  for (bool rfc2217 : {true, false}) {
    for (bool reset : {false, true}) {
      SCOPED_TRACE(std::string(rfc2217 ? "rfc2217" : "tcp") + (reset ? ", reset" : ", closed"));
      FakeComPortServer::Script script;
      if (!rfc2217) script.negotiation = FakeComPortServer::Negotiation::Silent;
      FakeComPortServer server(script);
      std::unique_ptr<SerialPort> port;
      if (rfc2217) {
        port = std::make_unique<Rfc2217Port>("rfc2217:x", "127.0.0.1", server.Port());
      } else {
        port = std::make_unique<TcpPort>("tcp:x", "127.0.0.1", server.Port());
      }
      ASSERT_TRUE(port->Open(0, Format(2400, 8, 0)));
      server.Send("last words");
      EXPECT_EQ(ReadPort(*port, 10), "last words");
      if (reset) {
        server.ResetConnection();
      } else {
        server.CloseConnection();
      }
      EXPECT_TRUE(UntilGone(*port));
      const std::string server_ = "127.0.0.1 port " + std::to_string(server.Port());
      EXPECT_EQ(port->GoneText(),
                reset ? "the connection to " + server_ + " broke (Connection reset by peer)"
                      : "the server at " + server_ + " closed the connection");
      uint8_t buffer[16];
      EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
      EXPECT_EQ(port->Write(buffer, 1), -1);
      port->Close(true);
      EXPECT_FALSE(port->Gone());
      EXPECT_EQ(port->Fd(), -1);
    }
  }
}

std::string Sub(int option, const std::string& body) {
  return Bytes({255, 250, option}) + body + Bytes({255, 240});
}

// What a server does that the line will not take is never data, and is
// told once per connection.
TEST(Rfc2217Line, ASubnegotiationPastTheLimitIsSkippedAndToldOnce) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  std::string payload;
  while (payload.size() < 64 * 1024) payload += "\r\nConnect 2400\r\n";
  server.Send("before" + Sub(44, payload) + "after" + Sub(24, payload) + "end");
  EXPECT_EQ(ReadPort(port, 14), "beforeafterend");
  EXPECT_EQ(port.TakeNote(),
            "The server sent a Telnet subnegotiation longer than 1024 bytes: it is skipped, and "
            "none of it is shown.");
  EXPECT_EQ(port.TakeNote(), "");
  EXPECT_FALSE(port.Gone());
}

TEST(Rfc2217Line, AServerThatStartsCompressionIsALineThatHasGone) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  ASSERT_TRUE(port.Open(0, Format(2400, 8, 0)));
  // What follows would be compressed; here it is plain, and still not read.
  server.Send("a" + Sub(86, "") + "Connect");
  EXPECT_EQ(ReadPort(port, 8), "a");
  EXPECT_TRUE(port.Gone());
  EXPECT_EQ(port.GoneText(), "the server at 127.0.0.1 port " + std::to_string(server.Port()) +
                                 " began to compress what it sends (COMPRESS2), which was "
                                 "refused: none of it can be read");
}

// Bytes the socket holds unread.
int Unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// A server that floods the line with requests it must be answered (an
// option we take, turned on and off) and reads nothing: once the answers
// waiting for it pass the limit, it is read no more, the one wait watches
// only for the line to take them, the line takes nothing, and closing does
// not wait for a server that will never take its last words.
TEST(Rfc2217Line, AServerThatReadsNothingIsNotReadAndClosesAtOnce) {
  FakeComPortServer server({});
  Rfc2217Port port("rfc2217:x", "127.0.0.1", server.Port());
  Comm comm(port);
  ASSERT_EQ(comm.CommOpen("COM1:,2400,N,8,1,NONE"), 0) << DescribeOpenError(comm.LastOpenError());
  std::string toggles;
  for (int i = 0; i < 256; ++i) toggles += Bytes({255, 251, 0, 255, 252, 0, 255, 251, 1});
  server.Flood(toggles);
  uint64_t told = 0;  // what the servings told the wait they had read
  for (int i = 0; i < 100000 && !port.ReadHeld(); ++i) {
    pollfd watched{port.Fd(), static_cast<short>(comm.Driver().Events()), 0};
    if (poll(&watched, 1, 5000) != 1) break;
    told += comm.Driver().OnReady(watched.revents).taken;
  }
  ASSERT_TRUE(port.ReadHeld());
  EXPECT_EQ(comm.Driver().Events(), kLineWritable) << "watched for writing alone";
  // No data came, yet the line was busy: the servings told the wait what
  // they read.
  int16_t status = 0;
  EXPECT_EQ(comm.CommReceive(status), "");
  EXPECT_EQ(comm.Driver().BytesRead(), 0u);
  EXPECT_GT(told, uint64_t{1} << 20);
  EXPECT_EQ(port.TakeNote(), "The line takes nothing: the server at 127.0.0.1 port " +
                                 std::to_string(server.Port()) +
                                 " reads nothing of what is sent to it. Esc leaves.");
  EXPECT_EQ(port.TakeNote(), "");
  // Nothing more is taken from the socket, however often the line is read.
  const int unread = Unread(port.Fd());
  EXPECT_GT(unread, 0);
  for (int i = 0; i < 100; ++i) comm.Driver().ReceiveHandler();
  EXPECT_EQ(Unread(port.Fd()), unread);
  EXPECT_EQ(comm.CommSend("x"), kCommTimeOut);
  const auto start = std::chrono::steady_clock::now();
  comm.CommCloseKeepLine();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
      << "no wait for the close (each would be " << kCloseWaitMs << " ms)";
}

// Through the real ser2net, whose device is a pseudo-terminal of the test.
class ThroughSer2net : public test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    if (test::Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
    ASSERT_TRUE(pty_.Ok());
    device_ = pty_.SlaveName();
  }
  void TearDown() override {
    ser2net_.Stop(SIGTERM);
    InTempDir::TearDown();
  }

  std::string ReadMaster(size_t wanted) { return pty_.ReadMaster(wanted, 5000); }

  std::unique_ptr<SerialPort> Port(Ser2netAccepter accepter) {
    if (accepter == Ser2netAccepter::Rfc2217)
      return std::make_unique<Rfc2217Port>(ser2net_.LineName(), "127.0.0.1", ser2net_.Port());
    return std::make_unique<TcpPort>(ser2net_.LineName(), "127.0.0.1", ser2net_.Port());
  }

  // The slave kept open, so that the device never hangs up on ser2net.
  test::PtyPair pty_;
  std::string device_;
  Ser2netProcess ser2net_;
};

TEST_F(ThroughSer2net, EveryByteGoesBothWaysUnchangedOverEachKind) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\r\r\n\xff\xff\r";
  for (Ser2netAccepter accepter : {Ser2netAccepter::Rfc2217, Ser2netAccepter::Tcp}) {
    SCOPED_TRACE(accepter == Ser2netAccepter::Rfc2217 ? "rfc2217" : "tcp");
    ASSERT_TRUE(ser2net_.Start(accepter, device_, Dir())) << ser2net_.Output();
    std::unique_ptr<SerialPort> port = Port(accepter);
    ASSERT_TRUE(port->Open(0, Format(9600, 8, 0))) << port->LastOpenError().explanation;
    // ser2net has the device now: what it sends reaches us.
    size_t sent = 0;
    while (sent < all.size()) {
      ASSERT_TRUE(port->WaitWritable(5000));
      const int n = port->Write(reinterpret_cast<const uint8_t*>(all.data() + sent),
                                static_cast<int>(all.size() - sent));
      ASSERT_GE(n, 0);
      sent += static_cast<size_t>(n);
    }
    EXPECT_EQ(ReadMaster(all.size()), all);
    ASSERT_EQ(write(pty_.Master(), all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_EQ(ReadPort(*port, all.size()), all);
    port->Close(true);
    ser2net_.Stop(SIGTERM);
  }
}

TEST_F(ThroughSer2net, TheSettingsAreTakenAtTheOpenAndAgainOnTheOpenLine) {
  ASSERT_TRUE(ser2net_.Start(Ser2netAccepter::Rfc2217, device_, Dir())) << ser2net_.Output();
  std::unique_ptr<SerialPort> port = Port(Ser2netAccepter::Rfc2217);
  ASSERT_TRUE(port->Open(0, Format(2400, 7, 3))) << port->LastOpenError().explanation;
  EXPECT_TRUE(port->Configure(Format(2400, 8, 0)));
  EXPECT_TRUE(port->Configure(Format(9600, 8, 0)));
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.Master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600)) << "a pseudo-terminal shows the speed";
  ASSERT_EQ(write(pty_.Master(), "after", 5), 5);
  EXPECT_EQ(ReadPort(*port, 5), "after");
  port->Close(true);
}

TEST_F(ThroughSer2net, AServerThatGoesAwayIsALineThatHasGone) {
  for (Ser2netAccepter accepter : {Ser2netAccepter::Rfc2217, Ser2netAccepter::Tcp}) {
    SCOPED_TRACE(accepter == Ser2netAccepter::Rfc2217 ? "rfc2217" : "tcp");
    ASSERT_TRUE(ser2net_.Start(accepter, device_, Dir())) << ser2net_.Output();
    std::unique_ptr<SerialPort> port = Port(accepter);
    ASSERT_TRUE(port->Open(0, Format(2400, 8, 0)));
    ser2net_.Stop(SIGKILL);
    EXPECT_TRUE(UntilGone(*port));
    port->Close(true);
  }
}

}  // namespace
}  // namespace kestravo
