/*
 * Relays one TCP connection at a time between a client and the target port on the loopback
 * address, in a thread that the constructor starts and the destructor joins. The thread polls a
 * wake pipe together with either the listener or the two ends of the current connection, so a
 * second client waits in the listener's queue until the first is done. The recorded bytes and the
 * count are shared with the test's thread under mutex_, while the connection's two sockets belong
 * to Run alone.
 */
#include "support/tcp_tap.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestravo::test {
namespace {

int ConnectTo(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Moves what `from` has to `to`; false once `from` has closed or failed.
bool Pass(int from, int to, std::string* record) {
  char buffer[4096];
  const ssize_t n = recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (record != nullptr) record->append(buffer, static_cast<size_t>(n));
  // send may take only a part, so it is repeated until the whole block is gone. MSG_NOSIGNAL makes
  // a closed peer an error here instead of a SIGPIPE, which would end the test program.
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t put = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += put;
  }
  return true;
}

}  // namespace

TcpTap::TcpTap(uint16_t target) : target_(target) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so the kernel picks a free one and getsockname tells
  // which. On failure port_ stays 0 and no thread starts.
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  if (pipe2(wake_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { Run(); });
}

TcpTap::~TcpTap() {
  // The byte ends Run's poll, which has no timeout. The join comes before the closing because Run
  // uses these descriptors to its end.
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

std::string TcpTap::FromClient() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fromClient_;
}

int TcpTap::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

void TcpTap::Run() {
  int client = -1;
  int server = -1;
  for (;;) {
    // Slot 1 is the listener while there is no connection and the client once there is one.
    pollfd watched[3] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 2;
    if (client >= 0) {
      watched[1] = {client, POLLIN, 0};
      watched[2] = {server, POLLIN, 0};
      count = 3;
    }
    if (poll(watched, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) break;
    if (client < 0) {
      if ((watched[1].revents & POLLIN) == 0) continue;
      client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      server = ConnectTo(target_);
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted even when the target refuses; the client is then closed at once.
      ++connections_;
      if (server < 0) {
        close(client);
        client = -1;
      }
      continue;
    }
    bool open = true;
    if (watched[1].revents != 0) {
      // Pass records the bytes before it sends them, so a test that sees the target react finds
      // them in FromClient().
      std::lock_guard<std::mutex> lock(mutex_);
      open = Pass(client, server, &fromClient_);
    }
    if (open && watched[2].revents != 0) open = Pass(server, client, nullptr);
    if (!open) {
      // One side has closed: the other is closed too, as a direct
      // connection would have been.
      close(client);
      close(server);
      client = server = -1;
    }
  }
  if (client >= 0) close(client);
  if (server >= 0) close(server);
}

}  // namespace kestravo::test
