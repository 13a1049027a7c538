// A serial port for tests: what arrives is queued by the test, what is sent
// is collected, every modem-control write and every rate and frame is
// recorded, and nothing waits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "line/serial_port.h"

namespace kestravo::test {

class FakeSerialPort : public SerialPort {
 public:
  // Bytes that the line delivers at the next read.
  void Arrive(std::string_view bytes) {
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
  }
  // How many more bytes the transmitter takes before it stays busy (-1: no
  // limit).
  void SetWriteRoom(int bytes) { writeRoom_ = bytes; }
  void SetModemStatus(uint8_t status) { modemStatus_ = status; }
  // The next Open fails, as for a device another program holds.
  void RefuseOpen(bool refuse) { refuseOpen_ = refuse; }
  // A change of the open line's settings fails, as a device refuses a frame.
  void RefuseConfigure(bool refuse) { refuseConfigure_ = refuse; }
  // The line goes away, as an adapter pulled out.
  void Unplug() { unplugged_ = true; }
  // The device loses bytes of its own, as a UART overrun does; what is
  // queued stays, and the loss shows only in LostCount.
  void Lose(uint64_t bytes) { lost_ += bytes; }

  bool Open(int16_t portNumber, const LineFormat& format) override;
  bool Configure(const LineFormat& format) override;
  void Close(bool keepLine) override;
  void SetModemControl(uint8_t value) override { modemControlWrites.push_back(value); }
  uint8_t ModemStatus() override { return modemStatus_; }
  int Read(uint8_t* buffer, int capacity) override;
  int Write(const uint8_t* data, int count) override;
  // Throws away what is queued to arrive, and counts it.
  void DiscardInput() override;
  uint64_t LostCount() override { return lost_; }
  bool WaitWritable(int timeoutMs) override;
  void Pause(int timeoutMs) override { pausedMs += timeoutMs; }
  int Fd() const override { return open_ ? 99 : -1; }
  bool Gone() const override { return gone_; }
  void MarkGone() override { gone_ = true; }
  std::string GoneText() const override {
    return goneText.empty() ? SerialPort::GoneText() : goneText;
  }
  std::string TakeNote() override {
    if (notes.empty()) return {};
    std::string note = notes.front();
    notes.pop_front();
    return note;
  }

  bool IsOpen() const { return open_; }
  size_t Pending() const { return incoming_.size(); }
  uint8_t LastModemControl() const {
    return modemControlWrites.empty() ? 0 : modemControlWrites.back();
  }

  // Records.
  std::string sent;
  std::vector<uint8_t> modemControlWrites;
  std::vector<LineFormat> formats;  // every Open and Configure
  int16_t openedPort = -1;
  int opens = 0;
  int closes = 0;
  bool closedKeepingLine = false;
  int waitedMs = 0;
  int pausedMs = 0;
  int reads = 0;     // calls of Read while open
  int discards = 0;  // calls of DiscardInput while open
  // The line's remarks for the user, taken one at a time (TakeNote).
  std::deque<std::string> notes;
  // What the line says ended it; empty: a device's words.
  std::string goneText;
  // Called at every WaitWritable that finds the transmitter busy, as time
  // passes for a test (a key typed while a send waits, say).
  std::function<void()> whileBusy;
  // Called after every write the line took, with all it has been sent so
  // far: a far end that answers at once.
  std::function<void(const std::string&)> onWrite;

 private:
  std::deque<uint8_t> incoming_;
  int writeRoom_ = -1;
  uint8_t modemStatus_ = kModemCts | kModemDsr;
  bool refuseOpen_ = false;
  bool refuseConfigure_ = false;
  bool unplugged_ = false;
  bool open_ = false;
  bool gone_ = false;
  uint64_t lost_ = 0;
};

}  // namespace kestravo::test
