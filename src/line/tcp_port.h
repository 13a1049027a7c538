// A raw TCP line: tcp:HOST:PORT, such as ser2net's tcp accepter, which puts
// the bytes on its device as they come and sends back what the device
// receives. Nothing else goes over it, so the line's settings and its modem
// lines are the server's own: Configure and the modem-control writes change
// nothing, and CTS and DSR read as raised. A connection the server closes
// is a line that has gone.
#pragma once

#include <string>

#include "line/network_port.h"

namespace kestravo {

class TcpPort : public NetworkPort {
 public:
  TcpPort(std::string name, std::string host, uint16_t port, int connectWaitMs = kConnectWaitMs);
  ~TcpPort() override;

  bool Open(int16_t portNumber, const LineFormat& format) override;
  bool Configure(const LineFormat& format) override;
  void Close(bool keepLine) override;
  void SetModemControl(uint8_t) override {}
  uint8_t ModemStatus() override;
  int Read(uint8_t* buffer, int capacity) override;
  int Write(const uint8_t* data, int count) override;
  // The socket's backlog; what the server still has on its way is not
  // reached.
  void DiscardInput() override;
};

}  // namespace kestravo
