// The serial line on a Linux tty device. COM1 and COM2 stand for the device
// paths in the environment variables KESTRAVO_COM1 and KESTRAVO_COM2 (the
// stand-in for the PC's two ports), /dev/ttyS0 and /dev/ttyS1 when unset.
// The device is taken for this program alone with an exclusive lock, in raw
// mode; its modem lines are reached through the modem-control calls, and a
// device without them (a pseudo-terminal) works with those calls doing
// nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace kestravo {

class TtyPort : public SerialPort {
 public:
  TtyPort();
  ~TtyPort() override;
  TtyPort(const TtyPort&) = delete;
  TtyPort& operator=(const TtyPort&) = delete;

  // The device path that port number 0 (COM1) or 1 (COM2) stands for.
  static std::string DevicePath(int16_t portNumber);

  bool Open(int16_t portNumber, const LineFormat& format) override;
  bool Configure(const LineFormat& format) override;
  void Close(bool keepLine) override;
  void SetModemControl(uint8_t value) override;
  uint8_t ModemStatus() override;
  int Read(uint8_t* buffer, int capacity) override;
  int Write(const uint8_t* data, int count) override;
  bool WaitWritable(int timeoutMs) override;
  void Pause(int timeoutMs) override;
  int Fd() const override { return fd_; }
  bool Gone() const override { return gone_; }
  void MarkGone() override { gone_ = true; }

 private:
  struct SavedSettings;  // the device's settings as found, put back on close

  int fd_ = -1;
  bool gone_ = false;
  bool modemLines_ = false;
  std::unique_ptr<SavedSettings> saved_;
};

}  // namespace kestravo
