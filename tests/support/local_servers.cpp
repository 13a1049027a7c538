/*
 * Gives tests local sockets whose addresses do not collide: the TCP listener lets the kernel
 * choose its port, while the nameservers, tied to port 53, vary the address by process id.
 */
#include "support/local_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestravo::test {

int ListenOnLoopback(uint16_t& port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left 0, so bind picks a free one and only getsockname can tell which.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

SilentNameservers::SilentNameservers(const std::string& prefix) {
  const int mine = static_cast<int>(getpid());
  const std::string net = prefix + "." + std::to_string(mine % 250) + ".";
  // Each process id gets a block of three hosts: 12345 gives net 95 and hosts 148 to 150. Hosts
  // stay within 1 to 240, and ids repeat a block only 20000 apart.
  for (int host = 1 + mine / 250 % 80 * 3, last = host + 2; host <= last; ++host) {
    const std::string address = net + std::to_string(host);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
      if (fd >= 0) close(fd);
      problem_ = "UDP port 53 of " + address + " cannot be had here (it needs root)";
      // Sockets bound before the failure stay in sockets_ for the destructor to close.
      return;
    }
    sockets_.push_back(fd);
    resolvConf_ += "nameserver " + address + "\n";
  }
}

SilentNameservers::~SilentNameservers() {
  for (int fd : sockets_) close(fd);
}

}  // namespace kestravo::test
