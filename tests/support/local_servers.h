// Servers of a test's own on this machine: a TCP listener on 127.0.0.1, and
// nameservers that take questions and never answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestravo::test {

// A listening TCP socket on 127.0.0.1 and a port found free, with the
// backlog given (0: a full queue after one connection, so that the next
// goes unanswered); -1 when it cannot be had.
int ListenOnLoopback(uint16_t& port, int backlog = 4);

// Three nameservers that never answer: UDP port 53 held on three loopback
// addresses of this process's own (so that tests run side by side do not
// meet), and the resolv.conf that names them. Holding port 53 needs root.
class SilentNameservers {
 public:
  // `prefix` the first two numbers of the addresses, e.g. "127.77".
  explicit SilentNameservers(const std::string& prefix);
  ~SilentNameservers();
  SilentNameservers(const SilentNameservers&) = delete;
  SilentNameservers& operator=(const SilentNameservers&) = delete;

  // False, with why in Problem(), when the ports could not be had.
  bool Ok() const { return problem_.empty(); }
  const std::string& Problem() const { return problem_; }
  // "nameserver A\n" for each.
  const std::string& ResolvConf() const { return resolvConf_; }

 private:
  std::vector<int> sockets_;
  std::string resolvConf_;
  std::string problem_;
};

}  // namespace kestravo::test
