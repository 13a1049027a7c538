#include "line/network_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/clock.h"
#include "line/line_name.h"
#include "line/name_lookup.h"

namespace kestravo {
namespace {

// One address: connected, or the failure, within the deadline.
Connection ConnectTo(const HostAddress& address, int64_t deadline, LineWait& wait,
                     WaitNotice* notice) {
  Connection connection;
  const int fd =
      socket(address.family, address.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) {
    connection.failure = ConnectFailure::Other;
    connection.error = errno;
    return connection;
  }
  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(address.address.data()),
              static_cast<socklen_t>(address.length)) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      const LineWait::Result seen = wait.WaitFor(fd, POLLOUT, deadline, notice);
      if (seen.end != LineWait::End::Ready) {
        close(fd);
        connection.failure =
            seen.end == LineWait::End::Esc ? ConnectFailure::Left : ConnectFailure::NoAnswer;
        return connection;
      }
      socklen_t length = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
  }
  if (error != 0) {
    close(fd);
    connection.error = error;
    connection.failure = error == ECONNREFUSED ? ConnectFailure::Refused
                         : error == ETIMEDOUT  ? ConnectFailure::NoAnswer
                                               : ConnectFailure::Other;
    return connection;
  }
  // Keys and answers are a few bytes each: they go at once, not gathered.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection.fd = fd;
  return connection;
}

}  // namespace

Connection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, LineWait& wait,
                      WaitNotice* notice) {
  Connection connection;
  const int64_t deadline = MonotonicMs() + timeoutMs;
  const Lookup lookup = LookUpHost(host, port, deadline, wait, notice);
  switch (lookup.end) {
    case LookupEnd::Found:
      break;
    case LookupEnd::NotFound:
      connection.failure = ConnectFailure::HostNotFound;
      connection.reason = lookup.reason;
      return connection;
    case LookupEnd::Failed:
      connection.failure = ConnectFailure::Other;
      connection.error = lookup.error;
      return connection;
    case LookupEnd::TimeUp:
      connection.failure = ConnectFailure::LookupTimedOut;
      return connection;
    case LookupEnd::Esc:
      connection.failure = ConnectFailure::Left;
      return connection;
  }
  return ConnectToFirst(lookup.addresses, deadline, wait, notice);
}

Connection ConnectToFirst(const std::vector<HostAddress>& addresses, int64_t deadlineMs,
                          LineWait& wait, WaitNotice* notice) {
  Connection connection;
  connection.failure = ConnectFailure::HostNotFound;
  for (const HostAddress& address : addresses) {
    connection = ConnectTo(address, deadlineMs, wait, notice);
    if (connection.fd >= 0 || connection.failure == ConnectFailure::NoAnswer ||
        connection.failure == ConnectFailure::Left)
      break;
  }
  return connection;
}

NetworkPort::NetworkPort(std::string name, std::string host, uint16_t port, int connectWaitMs)
    : name_(std::move(name)), host_(std::move(host)), port_(port), connectWaitMs_(connectWaitMs) {}

NetworkPort::~NetworkPort() {
  if (fd_ >= 0) close(fd_);
}

std::string NetworkPort::Subject() const {
  return std::string(lastOpenError_.portNumber == 0 ? "COM1" : "COM2") + ": stands for " + name_ +
         " (" + LineOrigin(lastOpenError_.portNumber, commandLine_) + ")";
}

std::string SecondsText(int ms) {
  // Rounded as a whole, so that 1960 ms is "2 seconds", not "1.0".
  const int tenths = (ms + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + (tenths == 10 ? " second" : " seconds");
}

bool NetworkPort::Fail(const std::string& why, int error) {
  lastOpenError_.error = error;
  lastOpenError_.explanation = Subject() + ", but " + why;
  Disconnect();
  return false;
}

bool NetworkPort::Leave() {
  lastOpenError_.left = true;
  lastOpenError_.explanation = Subject() + ", and Esc was typed before the line was ready.";
  Disconnect();
  return false;
}

std::string NetworkPort::HostAndPort() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

bool NetworkPort::Connect(int16_t portNumber) {
  Disconnect();
  lastOpenError_ = LineOpenError{portNumber, name_, 0, false};
  lastOpenError_.commandLine = commandLine_;
  gone_ = false;
  goneWhy_.clear();
  const std::string waiting = "Connecting to " + HostAndPort() + " ...";
  WaitNotice notice{waiting, MonotonicMs(), false};
  const Connection connection = ConnectTcp(host_, port_, connectWaitMs_, *wait_, &notice);
  const std::string where = host_ + " port " + std::to_string(port_);
  const std::string namedIn = LineNamedIn(portNumber, commandLine_);
  switch (connection.failure) {
    case ConnectFailure::None:
      fd_ = connection.fd;
      return true;
    case ConnectFailure::HostNotFound:
      return Fail("the host " + host_ + " is not known (" + connection.reason +
                  "). Check the host's name " + namedIn + ".");
    case ConnectFailure::LookupTimedOut:
      return Fail("no nameserver told the address of " + host_ + " within " +
                  SecondsText(connectWaitMs_) +
                  ". Check the machine's network and its nameservers (/etc/resolv.conf), or name "
                  "the host by its address " +
                  namedIn + ".");
    case ConnectFailure::Left:
      return Leave();
    case ConnectFailure::Refused:
      return Fail(where + " refuses the connection: nothing listens there. Check that ser2net " +
                      "(or the line's other server) runs there, and the port " + namedIn + ".",
                  connection.error);
    case ConnectFailure::NoAnswer:
      return Fail(where + " did not answer within " + SecondsText(connectWaitMs_) +
                  ". Check that the machine is up and can be reached from here.");
    case ConnectFailure::Other:
      return Fail(
          "no connection to " + where + " could be made: " + std::strerror(connection.error) + ".",
          connection.error);
  }
  return false;
}

void NetworkPort::Sent(int bytes) {
  if (bytes <= 0 || rate_ <= 0) return;
  const int64_t now = MonotonicMs();
  // Ten bits a character, at the line's rate.
  const int64_t gone = (now - lastSentAt_) * rate_ / 10000;
  unsent_ = std::max<int64_t>(unsent_ - gone, 0) + bytes;
  lastSentAt_ = now;
}

void NetworkPort::Disconnect(int64_t deadlineMs) {
  if (fd_ < 0) return;
  if (deadlineMs < 0) deadlineMs = MonotonicMs() + kCloseWaitMs;
  // What was sent last is given the time to leave the server's device, as
  // far as the close may take. A server passes bytes on to its device in
  // its own time: ser2net on a loaded machine was seen holding a few for
  // 40 ms.
  if (!gone_ && unsent_ > 0 && rate_ > 0) {
    constexpr int kServerLagMs = 150;
    const int64_t outAt = lastSentAt_ + unsent_ * 10000 / rate_ + kServerLagMs;
    if (outAt > MonotonicMs()) wait_->WaitFor(-1, 0, std::min(outAt, deadlineMs));
  }
  unsent_ = 0;
  // Our side is closed first and the far end's close awaited, reading what
  // it still sends: a socket closed with unread bytes in it is reset, and a
  // reset can throw away what we sent last before it is delivered. A far end
  // that goes on sending, or never closes, is given up at the deadline.
  if (!gone_ && shutdown(fd_, SHUT_WR) == 0) {
    uint8_t discard[4096];
    while (MonotonicMs() < deadlineMs) {
      if (wait_->WaitFor(fd_, POLLIN, deadlineMs).end != LineWait::End::Ready) break;
      const ssize_t n = recv(fd_, discard, sizeof discard, 0);
      if (n > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      break;
    }
  }
  close(fd_);
  fd_ = -1;
  gone_ = false;
}

std::string NetworkPort::ServerText() const {
  return "the server at " + host_ + " port " + std::to_string(port_);
}

void NetworkPort::LineGone(std::string why) {
  gone_ = true;
  goneWhy_ = std::move(why);
}

[[gnu::cold]] bool NetworkPort::RefuseSettings(const std::string& why) {
  lastOpenError_.error = 0;
  lastOpenError_.explanation = Subject() + ", but " + why + ".";
  return false;
}

namespace {

[[gnu::cold]] std::string BrokeText(const std::string& host, uint16_t port, int error) {
  return "the connection to " + host + " port " + std::to_string(port) + " broke (" +
         std::strerror(error) + ")";
}

}  // namespace

[[gnu::cold]] void NetworkPort::MarkGone() {
  // The wait saw a hang-up or an error: a reset leaves its error on the
  // socket.
  int error = 0;
  socklen_t length = sizeof error;
  if (fd_ >= 0 && getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
    LineGone(BrokeText(host_, port_, error));
  } else {
    LineGone(ServerText() + " closed the connection");
  }
}

[[gnu::cold]] std::string NetworkPort::GoneText() const {
  return goneWhy_.empty() ? ServerText() + " closed the connection" : goneWhy_;
}

int NetworkPort::ReadSocket(uint8_t* buffer, int capacity) {
  if (fd_ < 0 || gone_) return -1;
  const ssize_t n = recv(fd_, buffer, static_cast<size_t>(capacity), 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // The far end closed the connection, or it broke: the line has gone.
  LineGone(n == 0 ? ServerText() + " closed the connection" : BrokeText(host_, port_, errno));
  return -1;
}

int NetworkPort::WriteSocket(const uint8_t* bytes, int count) {
  if (fd_ < 0 || gone_) return -1;
  if (count == 0) return 0;
  // A connection the far end has reset must not end the program by SIGPIPE.
  const ssize_t n = send(fd_, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  LineGone(BrokeText(host_, port_, errno));
  return -1;
}

size_t NetworkPort::Unread() const {
  int count = 0;
  return fd_ >= 0 && ioctl(fd_, FIONREAD, &count) == 0 && count > 0 ? static_cast<size_t>(count)
                                                                    : 0;
}

void NetworkPort::DrainSocket() {
  // What it holds now, and no more: a server that sends without end must
  // not keep the program here.
  uint8_t discard[2048];
  for (size_t left = Unread(); left > 0;) {
    const int n = ReadSocket(discard, static_cast<int>(std::min(left, sizeof discard)));
    if (n <= 0) break;
    left -= static_cast<size_t>(n);
  }
}

bool NetworkPort::WaitWritable(int timeoutMs) {
  if (fd_ < 0 || gone_) return false;
  return WaitForRoom(*wait_, fd_, timeoutMs, gone_);
}

void NetworkPort::Pause(int timeoutMs) {
  wait_->WaitFor(-1, 0, MonotonicMs() + timeoutMs);
}

}  // namespace kestravo
