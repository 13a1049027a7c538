// The network line's TCP side, apart from what it speaks: the connects to a
// host's addresses, a connection given up so that the far end has what was
// sent last, the raw TCP line's own reads, and how a wait is told. The far
// ends are sockets of the test's own; where the line waits, a wait of the
// test's stands in for the one wait, so that each step comes when the test
// needs it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "line/network_port.h"
#include "line/tcp_port.h"
#include "support/local_servers.h"
#include "support/read_port.h"

namespace kestravo {
namespace {

HostAddress Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  HostAddress host;
  host.family = AF_INET;
  host.socketType = SOCK_STREAM;
  host.protocol = IPPROTO_TCP;
  host.length = sizeof address;
  std::memcpy(host.address.data(), &address, sizeof address);
  return host;
}

uint16_t PeerPort(int fd) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
  return ntohs(peer.sin_port);
}

// A listening socket of the test's own on 127.0.0.1, closed at the end.
class Listener {
 public:
  // A backlog of 0 with `filled`: one connection already waits in its
  // queue, so that the next one is never answered.
  explicit Listener(int backlog = 4, bool filled = false) {
    fd_ = test::ListenOnLoopback(port_, backlog);
    if (fd_ < 0 || !filled) return;
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const HostAddress address = Loopback(port_);
    if (connect(filler_, reinterpret_cast<const sockaddr*>(address.address.data()),
                address.length) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Listener() {
    for (int fd : {fd_, filler_})
      if (fd >= 0) close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
};

// A wait whose first wait ends as told (Ready: as the plain poll has it),
// and every later one as the plain poll has it.
class FirstWaitEnds : public LineWait {
 public:
  explicit FirstWaitEnds(End end) : end_(end) {}
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice) override {
    if (calls_++ == 0 && end_ != End::Ready) return Result{end_, 0};
    return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
  }

 private:
  End end_;
  int calls_ = 0;
};

TEST(TcpConnect, EachAddressIsTriedInTurnUntilOneAnswersOrTheWaitEnds) {
  using End = LineWait::End;
  Listener first;
  Listener second;
  Listener unanswered(0, true);
  ASSERT_TRUE(first.Ok() && second.Ok() && unanswered.Ok());
  // A socket bound and not listening: its port refuses every connection.
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t refusing = ntohs(address.sin_port);
  struct Case {
    const char* name;
    std::vector<uint16_t> ports;
    End firstWait;
    ConnectFailure failure;
    uint16_t connectedTo;  // 0: none
  };
  const Case cases[] = {
      {"the first that answers is kept",
       {first.Port(), second.Port()},
       End::Ready,
       ConnectFailure::None,
       first.Port()},
      {"one that refuses leads to the next",
       {refusing, second.Port()},
       End::Ready,
       ConnectFailure::None,
       second.Port()},
      {"every one refuses", {refusing, refusing}, End::Ready, ConnectFailure::Refused, 0},
      // The time given to the connection is up: another address answering
      // at once does not make it later.
      {"the time running out at one ends the tries",
       {unanswered.Port(), second.Port()},
       End::TimeUp,
       ConnectFailure::NoAnswer,
       0},
      {"Esc at one ends the tries",
       {unanswered.Port(), second.Port()},
       End::Esc,
       ConnectFailure::Left,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HostAddress> addresses;
    for (uint16_t port : c.ports) addresses.push_back(Loopback(port));
    FirstWaitEnds wait(c.firstWait);
    const Connection connection = ConnectToFirst(addresses, MonotonicMs() + 5000, wait);
    EXPECT_EQ(connection.failure, c.failure);
    if (c.connectedTo == 0) {
      EXPECT_EQ(connection.fd, -1);
    } else {
      EXPECT_EQ(PeerPort(connection.fd), c.connectedTo);
    }
    if (connection.fd >= 0) close(connection.fd);
    // What the tries left waiting is taken, so the next case starts afresh.
    for (const Listener* l : {&first, &second}) {
      for (pollfd waiting{l->Fd(), POLLIN, 0}; poll(&waiting, 1, 0) == 1;)
        close(accept4(l->Fd(), nullptr, nullptr, SOCK_CLOEXEC));
    }
  }
  close(bound);
}

TEST(TcpConnect, AWaitIsToldToTheNearestTenthOfASecond) {
  struct Case {
    int ms;
    const char* text;
  };
  const Case cases[] = {
      {300, "0.3 seconds"}, {250, "0.3 seconds"},  {249, "0.2 seconds"},    {1000, "1 second"},
      {960, "1 second"},    {1049, "1 second"},    {1050, "1.1 seconds"},   {1960, "2 seconds"},
      {5000, "5 seconds"},  {10000, "10 seconds"}, {12340, "12.3 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SecondsText(c.ms), c.text);
  }
}

LineFormat Format(int32_t rate) {
  LineFormat format;
  format.rate = rate;
  return format;
}

// The far end of a raw TCP line: a connection taken from a listener of the
// test's, which sends what it is given and, once told, reads in a thread of
// its own until the connection ends.
class FarEnd {
 public:
  // `receiveBuffer`: how much its socket takes before the sender must wait
  // (0: the system's own).
  explicit FarEnd(int receiveBuffer = 0) {
    if (listener_.Ok() && receiveBuffer > 0)
      setsockopt(listener_.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  ~FarEnd() {
    if (reader_.joinable()) reader_.join();
    if (connection_ >= 0) close(connection_);
  }

  uint16_t Port() const { return listener_.Port(); }
  // The connection the line made.
  bool Accept() {
    connection_ = accept4(listener_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }
  bool Send(const std::string& bytes) {
    return send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until the connection ends, and closes its side.
  void ReadToEnd() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(connection_, buffer, sizeof buffer, 0);
      if (n > 0) {
        received_ += static_cast<size_t>(n);
        continue;
      }
      endedInOrder_ = n == 0;
      break;
    }
    close(connection_);
    connection_ = -1;
  }
  void StartReading() {
    if (!reader_.joinable() && connection_ >= 0) reader_ = std::thread([this] { ReadToEnd(); });
  }
  // Once it has read to the end: how much it received, and whether the
  // connection ended with the other side's close (not a reset).
  void Join() {
    StartReading();
    if (reader_.joinable()) reader_.join();
  }
  size_t Received() const { return received_; }
  bool EndedInOrder() const { return endedInOrder_; }

 private:
  Listener listener_;
  int connection_ = -1;
  std::thread reader_;
  size_t received_ = 0;
  bool endedInOrder_ = false;
};

// The close's waits: a pause (no descriptor) is noted and passes at once;
// the first wait on the socket calls `onSocketWait`, and then it and every
// later one are made as the plain poll makes them.
class CloseWaits : public LineWait {
 public:
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice) override {
    if (fd < 0) {
      pausedUntil.push_back(deadlineMs);
      return Result{End::TimeUp, 0};
    }
    if (onSocketWait && !waitedOnSocket) onSocketWait();
    waitedOnSocket = true;
    return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
  }
  std::function<void()> onSocketWait;
  std::vector<int64_t> pausedUntil;
  bool waitedOnSocket = false;
};

// The far end still talks when the line is given up, and is slow to take
// what we sent last: it still gets all of it, and an orderly end after it.
// (A socket closed with unread bytes in it is reset, and a reset throws
// away what is still on its way.)
TEST(NetworkClose, TheFarEndGetsTheLastBytesThoughItWasStillSending) {
  FarEnd far(2048);
  CloseWaits waits;
  TcpPort port("tcp:x", "127.0.0.1", far.Port());
  ASSERT_TRUE(port.Open(0, Format(115200))) << port.LastOpenError().explanation;
  ASSERT_TRUE(far.Accept());
  ASSERT_TRUE(far.Send("still talking"));
  pollfd watched{port.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 5000), 1);
  // Our side holds little, the far end takes nothing yet: what we send
  // last waits on our side.
  const int little = 4096;
  setsockopt(port.Fd(), SOL_SOCKET, SO_SNDBUF, &little, sizeof little);
  const std::string block(4096, 'w');
  size_t sent = 0;
  for (int n; (n = port.Write(reinterpret_cast<const uint8_t*>(block.data()),
                              static_cast<int>(block.size()))) > 0;)
    sent += static_cast<size_t>(n);
  int waiting = 0;
  ASSERT_EQ(ioctl(port.Fd(), TIOCOUTQ, &waiting), 0);
  ASSERT_GT(waiting, 0) << "the last bytes are still on our side";
  // The far end reads once the close waits for its end, then, all of it
  // and the end of the connection: we have shut our side by then.
  waits.onSocketWait = [&] { far.ReadToEnd(); };
  port.SetLineWait(waits);
  port.Close(true);
  far.Join();
  EXPECT_EQ(far.Received(), sent);
  EXPECT_TRUE(far.EndedInOrder()) << "ended by a reset";
  EXPECT_EQ(port.Fd(), -1);
}

// What was sent last is given the time it takes to leave the far end's
// device at the line's rate (ten bits a byte), within the close's bound.
TEST(NetworkClose, TheLastBytesAreGivenTheTimeTheyTakeAtTheLinesRate) {
  struct Case {
    int32_t rate;
    size_t bytes;
    int64_t takesMs;  // at ten bits a byte
  };
  const Case cases[] = {
      {2400, 48, 200},
      {9600, 96, 100},
      {2400, 4800, 20000},  // more than the close may take: its bound holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes at " + std::to_string(c.rate));
    FarEnd far;
    CloseWaits waits;
    TcpPort port("tcp:x", "127.0.0.1", far.Port());
    ASSERT_TRUE(port.Open(0, Format(c.rate))) << port.LastOpenError().explanation;
    ASSERT_TRUE(far.Accept());
    far.StartReading();
    const std::string bytes(c.bytes, 'b');
    const int64_t before = MonotonicMs();
    ASSERT_EQ(
        port.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())),
        static_cast<int>(bytes.size()));
    port.SetLineWait(waits);
    const int64_t closing = MonotonicMs();
    port.Close(true);
    const int64_t closed = MonotonicMs();
    far.Join();
    EXPECT_EQ(far.Received(), c.bytes);
    ASSERT_EQ(waits.pausedUntil.size(), 1u) << "one pause, for the far end's device";
    const int64_t until = waits.pausedUntil[0];
    if (c.takesMs < kCloseWaitMs) {
      EXPECT_GE(until, before + c.takesMs);
    } else {
      EXPECT_GE(until, closing + kCloseWaitMs);
    }
    EXPECT_LE(until, closed + kCloseWaitMs);
  }
}

using test::ReadPort;

// Waits until the socket holds `count` bytes unread; false when they did
// not come.
bool Holds(int fd, int count) {
  for (int i = 0; i < 500; ++i) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) == 0 && unread >= count) return true;
    pollfd watched{fd, POLLIN, 0};
    poll(&watched, 1, 10);
  }
  return false;
}

// The connect's wait, made as usual; once connected, the far end takes the
// connection and sends, and the wait ends only once that has arrived.
class FarEndSpeaksFirst : public LineWait {
 public:
  FarEndSpeaksFirst(FarEnd& far, std::string words) : far_(far), words_(std::move(words)) {}
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice) override {
    const Result seen = PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
    if (events == POLLOUT && !spoken && far_.Accept() && far_.Send(words_))
      spoken = Holds(fd, static_cast<int>(words_.size()));
    return seen;
  }
  bool spoken = false;

 private:
  FarEnd& far_;
  std::string words_;
};

TEST(TcpLine, WhatArrivedBeforeTheOpenIsNotKept) {
  FarEnd far;
  FarEndSpeaksFirst wait(far, "Port already in use, old text");
  TcpPort port("tcp:x", "127.0.0.1", far.Port());
  port.SetLineWait(wait);
  ASSERT_TRUE(port.Open(0, Format(2400))) << port.LastOpenError().explanation;
  ASSERT_TRUE(wait.spoken) << "the far end's words came while the connection was made";
  ASSERT_TRUE(far.Send("new"));
  EXPECT_EQ(ReadPort(port, 3), "new");
  port.Close(true);
}

TEST(TcpLine, DiscardingInputThrowsAwayWhatTheSocketHolds) {
  FarEnd far;
  TcpPort port("tcp:x", "127.0.0.1", far.Port());
  ASSERT_TRUE(port.Open(0, Format(2400))) << port.LastOpenError().explanation;
  ASSERT_TRUE(far.Accept());
  ASSERT_TRUE(far.Send("CONNECT 2400 from before"));
  ASSERT_TRUE(Holds(port.Fd(), 24));
  port.DiscardInput();
  ASSERT_TRUE(far.Send("new"));
  EXPECT_EQ(ReadPort(port, 3), "new");
  port.Close(true);
}

}  // namespace
}  // namespace kestravo
