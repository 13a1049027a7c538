/*
 * Resolves a host, makes a non-blocking TCP connection to it and carries bytes over that one
 * socket until either end gives it up. Waits on the socket go through a poll loop that counts down
 * to a fixed deadline on the monotonic clock. A failed connection comes back as a kind of failure,
 * which Connect turns into the text of lastOpenError_. After that fd_ and gone_ hold the state: a
 * broken connection sets gone_ but keeps fd_ open, and reads and writes then return -1 until
 * Disconnect closes it.
 */
#include "platform/network_port.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/line_name.h"

namespace kestravo {
namespace {

int MsUntil(int64_t deadline) {
  const int64_t left = deadline - MonotonicMs();
  // Never negative, because poll() takes a negative timeout as "wait for ever".
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`, resumed after signals: the
// events seen, 0 when the time ran out.
short WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, MsUntil(deadline));
    if (ready > 0) return watched.revents;
    if (ready == 0) return 0;
    // After a signal the loop polls again with only the time that is left. Any other failure of
    // poll() is reported as POLLERR, so that callers don't take it for a timeout.
    if (errno != EINTR) return POLLERR;
  }
}

// One address: connected, or the failure, within the deadline.
Connection ConnectTo(const addrinfo& address, int64_t deadline) {
  Connection connection;
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) {
    connection.failure = ConnectFailure::Other;
    connection.error = errno;
    return connection;
  }
  int error = 0;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    // On a non-blocking socket either error leaves the connection being made in the background;
    // the socket turns writable once it has succeeded or failed.
    if (error == EINPROGRESS || error == EINTR) {
      const short seen = WaitFor(fd, POLLOUT, deadline);
      if (seen == 0) {
        close(fd);
        connection.failure = ConnectFailure::NoAnswer;
        return connection;
      }
      // Writable alone does not mean connected. SO_ERROR replaces EINPROGRESS in `error` with the
      // real outcome, 0 when the connection stands.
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

Connection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs) {
  Connection connection;
  const int64_t deadline = MonotonicMs() + timeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
  if (resolved != 0) {
    // Only EAI_SYSTEM leaves its cause in errno; the resolver's other codes are explained by
    // gai_strerror alone.
    connection.failure =
        resolved == EAI_SYSTEM ? ConnectFailure::Other : ConnectFailure::HostNotFound;
    connection.error = resolved == EAI_SYSTEM ? errno : 0;
    connection.reason = gai_strerror(resolved);
    return connection;
  }
  connection.failure = ConnectFailure::HostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    connection = ConnectTo(*address, deadline);
    // A refusal moves on to the next address, but the deadline is shared: an address that used it
    // up leaves no time for another. When none connects, the last failure tried is the one
    // returned.
    if (connection.fd >= 0 || connection.failure == ConnectFailure::NoAnswer) break;
  }
  freeaddrinfo(addresses);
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

std::string NetworkPort::SecondsText(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char tenths[8];
    // Rounded to the nearest tenth: 2250 ms gives (250 + 50) / 100 = 3, so "2.3 seconds".
    std::snprintf(tenths, sizeof tenths, ".%d", (ms % 1000 + 50) / 100 % 10);
    text += tenths;
  }
  return text + (ms == 1000 ? " second" : " seconds");
}

// Subject() reads the port number from lastOpenError_, so Connect must have filled that in first.
// Always returns false, so that a caller can return its result directly.
bool NetworkPort::Fail(const std::string& why, int error) {
  lastOpenError_.error = error;
  lastOpenError_.explanation = Subject() + ", but " + why;
  Disconnect();
  return false;
}

bool NetworkPort::Connect(int16_t portNumber) {
  Disconnect();
  lastOpenError_ = LineOpenError{portNumber, name_, 0, false};
  lastOpenError_.commandLine = commandLine_;
  // MarkGone can set this with no socket open, and Disconnect then returns before clearing it.
  gone_ = false;
  const Connection connection = ConnectTcp(host_, port_, connectWaitMs_);
  const std::string where = host_ + " port " + std::to_string(port_);
  const std::string namedIn = LineNamedIn(portNumber, commandLine_);
  switch (connection.failure) {
    case ConnectFailure::None:
      fd_ = connection.fd;
      return true;
    case ConnectFailure::HostNotFound:
      return Fail("the host " + host_ + " is not known (" + connection.reason +
                  "). Check the host's name " + namedIn + ".");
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

void NetworkPort::Disconnect() {
  if (fd_ < 0) return;
  // Our side is closed first and the far end's close awaited, reading what
  // it still sends: a socket closed with unread bytes in it is reset, and a
  // reset can throw away what we sent last before it is delivered.
  if (!gone_ && shutdown(fd_, SHUT_WR) == 0) {
    // Reading goes on until recv reports the far end's close (0) or an error, or until a wait runs
    // out.
    const int64_t deadline = MonotonicMs() + kCloseWaitMs;
    uint8_t discard[1024];
    for (;;) {
      const short seen = WaitFor(fd_, POLLIN, deadline);
      if (seen == 0) break;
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

// `capacity` must be above 0: a recv of zero bytes returns 0, which is taken here for the far
// end's close.
int NetworkPort::ReadSocket(uint8_t* buffer, int capacity) {
  if (fd_ < 0 || gone_) return -1;
  const ssize_t n = recv(fd_, buffer, static_cast<size_t>(capacity), 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // The far end closed the connection, or it broke: the line has gone.
  gone_ = true;
  return -1;
}

// May take fewer than `count` bytes, or 0 when the socket's buffer is full; the caller keeps the
// rest and can use WaitWritable before trying again.
int NetworkPort::WriteSocket(const uint8_t* bytes, int count) {
  if (fd_ < 0 || gone_) return -1;
  if (count == 0) return 0;
  // A connection the far end has reset must not end the program by SIGPIPE.
  const ssize_t n = send(fd_, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  gone_ = true;
  return -1;
}

void NetworkPort::DrainSocket() {
  uint8_t discard[2048];
  while (ReadSocket(discard, sizeof discard) > 0) {
  }
}

// False means either that the time ran out or that the connection failed; gone_ tells the two
// apart.
bool NetworkPort::WaitWritable(int timeoutMs) {
  if (fd_ < 0 || gone_) return false;
  const short seen = WaitFor(fd_, POLLOUT, MonotonicMs() + timeoutMs);
  if ((seen & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    gone_ = true;
    return false;
  }
  return (seen & POLLOUT) != 0;
}

void NetworkPort::Pause(int timeoutMs) {
  // With no descriptors poll() merely sleeps; a signal can end the pause early.
  poll(nullptr, 0, timeoutMs);
}

}  // namespace kestravo
