// The serial line on a Linux tty device. COM1 and COM2 stand for the device
// paths in the environment variables KESTRAVO_COM1 and KESTRAVO_COM2 (the
// stand-in for the PC's two ports), /dev/ttyS0 and /dev/ttyS1 when unset.
// The device is taken for this program alone, in raw mode, two ways: an
// exclusive flock, which keeps out every program that locks (another
// Kestravo among them), and the tty's exclusive mode (TIOCEXCL), in which
// the kernel refuses any further open of it except to root. Its modem lines
// are reached through the modem-control calls, and a device without them (a
// pseudo-terminal) works with those calls doing nothing.
//
// Before the device is opened, the UUCP lock file that other serial
// programs honour is taken too (line/uucp_lock), in a lock folder the
// tests may name.
//
// However the program ends while the line is open (Close, exit, Fatal, a
// termination or crash signal) the device gets its settings back as they
// were found, with HUPCL cleared so that DTR stays raised, and leaves
// exclusive mode; the lock file goes. Only SIGKILL can keep that from
// happening.
#pragma once

#include <memory>
#include <string>

#include "line/serial_port.h"
#include "line/uucp_lock.h"

namespace kestravo {

// The line the user reads after "ERROR OPENING COM PORT!" for a device: the
// port, the device it stands for, the system's reason, and what usually
// mends it (for a device the user may not open, its owner and group and
// whether joining that group would help; for one another program has
// locked, that program's PID).
std::string DescribeTtyOpenError(const LineOpenError& error);
// Whose the device is, its mode, and whether this process is in its group.
LineOpenError::Access AccessOf(const std::string& device);

class TtyPort : public SerialPort {
 public:
  // With `devicePath` the device named on the command line, which the
  // port stands for whatever its variable says.
  explicit TtyPort(std::string lockFolder = kLockFolder, std::string devicePath = {});
  ~TtyPort() override;
  TtyPort(const TtyPort&) = delete;
  TtyPort& operator=(const TtyPort&) = delete;

  // The device path that port number 0 (COM1) or 1 (COM2) stands for.
  static std::string DevicePath(int16_t portNumber);
  // The environment variable that names it.
  static const char* DeviceVariable(int16_t portNumber);

  bool Open(int16_t portNumber, const LineFormat& format) override;
  LineOpenError LastOpenError() const override { return lastOpenError_; }
  bool Configure(const LineFormat& format) override;
  void Close(bool keepLine) override;
  // The device as the call needs it, left open for the next program: the
  // settings it has now with HUPCL cleared (not those found at the open,
  // which may hold another speed), out of exclusive mode, its flock given
  // up, blocking, and no longer closed on exec. The exit guard no longer
  // puts it back; the lock file stays until ReleaseHandedOver.
  int HandOver() override;
  // Removes the lock file.
  void ReleaseHandedOver() override;
  void SetModemControl(uint8_t value) override;
  uint8_t ModemStatus() override;
  int Read(uint8_t* buffer, int capacity) override;
  int Write(const uint8_t* data, int count) override;
  // The tty's input queue flushed (TCIFLUSH).
  void DiscardInput() override;
  // The device's overrun counts (TIOCGICOUNT: overrun and buf_overrun) since
  // the open; 0 on a device that keeps none, such as a pseudo-terminal.
  uint64_t LostCount() override;
  void SetLineWait(LineWait& wait) override { wait_ = &wait; }
  bool WaitWritable(int timeoutMs) override;
  void Pause(int timeoutMs) override;
  int Fd() const override { return fd_; }
  bool Gone() const override { return gone_; }
  void MarkGone() override { gone_ = true; }

 private:
  struct SavedSettings;  // the device's settings as found, put back on close

  bool Refuse(int fd, int error, bool locked);
  // Rate and frame set on the open device; false with errno set.
  bool ApplySettings(const LineFormat& format);
  // A change of the open device's settings failed (with the system's
  // `error`, 0 for a device that has gone): the reason kept, false.
  bool RefuseSettings(int error);

  std::string lockFolder_;
  LineWait* wait_ = &PlainLineWait();
  std::string devicePath_;  // named on the command line; empty: the variable's
  UucpLock lock_;
  int fd_ = -1;
  bool gone_ = false;
  bool modemLines_ = false;
  bool countsLosses_ = false;  // the device answers TIOCGICOUNT
  uint64_t lostAtOpen_ = 0;
  uint64_t lostSinceOpen_ = 0;
  std::unique_ptr<SavedSettings> saved_;
  LineOpenError lastOpenError_;
};

}  // namespace kestravo
