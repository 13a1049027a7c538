// A line on another machine, the part of it that does not depend on what it
// speaks: the TCP connection, made within a bounded wait, its socket
// non-blocking, given up so that what was sent last still reaches the far
// end; its hang-up; its waits; and the messages that say why a connection
// could not be had. The two kinds of network line (platform/tcp_port,
// platform/rfc2217_port) are NetworkPorts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line_port.h"
#include "platform/serial_port.h"

namespace kestravo {

// How long the closing waits for the far end to take the last bytes.
inline constexpr int kCloseWaitMs = 1000;

enum class ConnectFailure { None, HostNotFound, Refused, NoAnswer, Other };

struct Connection {
  int fd = -1;  // the connected socket, non-blocking; -1 on failure
  ConnectFailure failure = ConnectFailure::None;
  int error = 0;       // errno of the failure, for Refused and Other
  std::string reason;  // the resolver's words, for HostNotFound
};

// Resolves `host` and connects to `port` on each address it has in turn,
// waiting in poll() for at most `timeoutMs` over all of them.
Connection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs);

// The part of a network line that does not depend on what it speaks.
class NetworkPort : public SerialPort {
 public:
  // `name` as the user gave it (tcp:HOST:PORT), for the messages.
  NetworkPort(std::string name, std::string host, uint16_t port, int connectWaitMs);
  ~NetworkPort() override;
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  LineOpenError LastOpenError() const override { return lastOpenError_; }
  // The line was named on the command line: the messages point there.
  void NamedOnCommandLine() { commandLine_ = true; }
  bool WaitWritable(int timeoutMs) override;
  void Pause(int timeoutMs) override;
  int Fd() const override { return fd_; }
  bool Gone() const override { return gone_; }
  void MarkGone() override { gone_ = true; }

 protected:
  // Connects; false with the open error set.
  bool Connect(int16_t portNumber);
  // Gives the connection up: what is queued goes out first, then the far
  // end is told and given kCloseWaitMs to close its side.
  void Disconnect();
  // The open failed: the error and its explanation, the connection given up.
  bool Fail(const std::string& why, int error = 0);
  // The first words of every explanation: "COM1: stands for NAME (VARIABLE)",
  // or "(named on the command line)".
  std::string Subject() const;
  // "5 seconds", "0.3 seconds": a wait as the explanations give it.
  static std::string SecondsText(int ms);
  const std::string& Host() const { return host_; }
  uint16_t PortOnHost() const { return port_; }

  // Reads what the socket has, at most `capacity` bytes: the number read,
  // 0 when nothing is there, -1 once the far end has closed or failed (the
  // line is then gone).
  int ReadSocket(uint8_t* buffer, int capacity);
  // Sends what it takes of `bytes` now: the number taken, -1 once the
  // connection has failed.
  int WriteSocket(const uint8_t* bytes, int count);
  // Throws away what the socket holds now.
  void DrainSocket();

  int fd_ = -1;
  bool gone_ = false;
  LineOpenError lastOpenError_;

 private:
  std::string name_;
  std::string host_;
  uint16_t port_ = 0;
  int connectWaitMs_ = kConnectWaitMs;
  bool commandLine_ = false;
};

}  // namespace kestravo
