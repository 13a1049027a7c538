// Debian's ser2net as a child process of a test, in front of a device (the
// network simulator's pseudo-terminal, or one of the test's own): one
// connection, with the accepter the test names on 127.0.0.1 and a TCP port
// found free at run time, and the connector serialdev,DEVICE,2400e71,local.
// It runs with a configuration file of its own in the test's directory,
// takes no UUCP lock files (-u), and is stopped, and its end collected,
// however the test ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kestravo::test {

enum class Ser2netAccepter {
  Rfc2217,  // telnet(rfc2217),tcp: Telnet with COM-PORT-OPTION
  Tcp,      // tcp: the raw bytes
};

// The path of the ser2net program, "" when it is not installed.
std::string Ser2netPath();

// A TCP port of 127.0.0.1 that nothing listened on a moment ago.
uint16_t FreeTcpPort();

class Ser2netProcess {
 public:
  Ser2netProcess() = default;
  ~Ser2netProcess();
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  // Writes the configuration into `dir` and starts ser2net on it, trying
  // other ports while another program takes the one found free; true once
  // ser2net itself listens on it.
  bool Start(Ser2netAccepter accepter, const std::string& device, const std::string& dir);
  uint16_t Port() const { return port_; }
  // The name the dialer is given for it: rfc2217:127.0.0.1:PORT or
  // tcp:127.0.0.1:PORT.
  std::string LineName() const;
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }
  // Sends `signal` and collects the end (SIGKILL after a few seconds).
  void Stop(int signal);
  // What ser2net wrote, for a failing test's message.
  std::string Output() const;

 private:
  bool Listening() const;

  Ser2netAccepter accepter_ = Ser2netAccepter::Rfc2217;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string logPath_;
};

}  // namespace kestravo::test
