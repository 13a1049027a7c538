// A tap on a TCP line for the end-to-end tests: it listens on 127.0.0.1 and
// a port of its own, passes every connection on to the target port both
// ways, byte for byte, and records what the client sent and how many
// connections it made. It runs in a thread of the test.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kestravo::test {

class TcpTap {
 public:
  explicit TcpTap(uint16_t target);
  ~TcpTap();
  TcpTap(const TcpTap&) = delete;
  TcpTap& operator=(const TcpTap&) = delete;

  uint16_t Port() const { return port_; }
  // Every byte the clients sent, in order, connection after connection.
  std::string FromClient();
  int Connections();

 private:
  void Run();

  uint16_t target_;
  uint16_t port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::string fromClient_;
  int connections_ = 0;
};

}  // namespace kestravo::test
