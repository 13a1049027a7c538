/*
 * Passes bytes between the driver and a connected socket with no framing or escaping of its own,
 * leaving the connecting, reading, writing and closing to NetworkPort's helpers.
 */
#include "line/tcp_port.h"

#include <utility>

namespace kestravo {

TcpPort::TcpPort(std::string name, std::string host, uint16_t port, int connectWaitMs)
    : NetworkPort(std::move(name), std::move(host), port, connectWaitMs) {}

TcpPort::~TcpPort() {
  Close(true);
}

bool TcpPort::Open(int16_t portNumber, const LineFormat& format) {
  if (!Connect(portNumber)) return false;
  SetRate(format.rate);
  // What arrived before the port was opened is not kept, as far as it has
  // arrived.
  DrainSocket();
  return true;
}

bool TcpPort::Configure(const LineFormat& format) {
  // The rate is taken before the checks, so it is set even when this returns false.
  SetRate(format.rate);
  if (fd_ < 0) return false;
  return !gone_ || RefuseSettings("the line has gone: " + GoneText());
}

void TcpPort::Close(bool) {
  Disconnect();
}

uint8_t TcpPort::ModemStatus() {
  if (fd_ < 0 || gone_) return 0;
  return kModemCts | kModemDsr;
}

int TcpPort::Read(uint8_t* buffer, int capacity) {
  return ReadSocket(buffer, capacity);
}

int TcpPort::Write(const uint8_t* data, int count) {
  const int n = WriteSocket(data, count);
  // Told what WriteSocket returned, not count, since a write may be taken only in part.
  Sent(n);
  return n;
}

void TcpPort::DiscardInput() {
  DrainSocket();
}

}  // namespace kestravo
