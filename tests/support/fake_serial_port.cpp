/*
 * Stands in for a serial line held in memory: reads drain a queue the test fills, and writes go
 * into a record, limited by writeRoom_. Losing the line takes two steps: unplugged_ is set by the
 * test, and gone_ follows when a read, write or wait runs into it. Open clears both; Close clears
 * only gone_.
 */
#include "support/fake_serial_port.h"

#include <algorithm>

namespace kestravo::test {

bool FakeSerialPort::Open(int16_t portNumber, const LineFormat& format) {
  if (refuseOpen_) return false;
  open_ = true;
  gone_ = false;
  unplugged_ = false;
  openedPort = portNumber;
  ++opens;
  formats.push_back(format);
  // What arrived before the open is not kept.
  incoming_.clear();
  return true;
}

bool FakeSerialPort::Configure(const LineFormat& format) {
  if (!open_ || gone_ || refuseConfigure_) return false;
  formats.push_back(format);
  return true;
}

void FakeSerialPort::Close(bool keepLine) {
  open_ = false;
  gone_ = false;
  ++closes;
  closedKeepingLine = keepLine;
}

int FakeSerialPort::Read(uint8_t* buffer, int capacity) {
  if (!open_ || gone_) return -1;
  ++reads;
  // Bytes queued before the unplugging still come out first: with 3 queued and a capacity of 2,
  // reads give 2, 1, then -1.
  if (incoming_.empty() && unplugged_) {
    gone_ = true;
    return -1;
  }
  const int n = std::min<int>(capacity, static_cast<int>(incoming_.size()));
  std::copy_n(incoming_.begin(), n, buffer);
  incoming_.erase(incoming_.begin(), incoming_.begin() + n);
  return n;
}

int FakeSerialPort::Write(const uint8_t* data, int count) {
  if (!open_ || gone_) return -1;
  if (unplugged_) {
    gone_ = true;
    return -1;
  }
  // With room for 5, a write of 8 takes 5 and leaves 0, so the next takes none; a negative room
  // means no limit.
  const int n = writeRoom_ < 0 ? count : std::min(count, writeRoom_);
  sent.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  if (writeRoom_ >= 0) writeRoom_ -= n;
  if (onSent) onSent(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(n)));
  return n;
}

bool FakeSerialPort::WaitWritable(int timeoutMs) {
  if (!open_ || gone_) return false;
  if (unplugged_) {
    gone_ = true;
    return false;
  }
  if (writeRoom_ == 0) {
    waitedMs += timeoutMs;
    if (whileBusy) whileBusy();
    return false;
  }
  return true;
}

void FakeSerialPort::DiscardInput() {
  if (!open_) return;
  ++discards;
  incoming_.clear();
}

}  // namespace kestravo::test
