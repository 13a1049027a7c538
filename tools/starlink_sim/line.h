// The simulator's end of the line: the master side of a pseudo-terminal it
// makes, or a serial device. On a pseudo-terminal it also sees the far end
// open and close the slave, and reads the settings the far end gave it.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

namespace starlink_sim {

struct LineSettings {
  int speed = 0;
  int dataBits = 8;
  char parity = 'N';
  int stopBits = 1;
  bool hupcl = false;
  bool operator==(const LineSettings&) const = default;
};

// "2400 8 N 1 hupcl=on", as the log writes settings.
std::string Describe(const LineSettings& settings);

// The termios speed for a rate in bits per second, or B0.
speed_t SpeedFor(int rate);

class Line {
 public:
  enum class Change { Opened, Closed };

  Line() = default;
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // A new pseudo-terminal in raw mode at `rate`, HUPCL set as on a serial
  // port; Path() is then the slave's device. False with `error` set.
  bool OpenPty(int rate, std::string& error);
  // A serial device, raw, 8N1 at `rate`; its settings are put back by Close.
  bool OpenDevice(const std::string& path, int rate, std::string& error);
  void Close();

  bool IsPty() const { return watch_ >= 0; }
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }
  // The descriptor that becomes readable when the far end opens or closes
  // the slave (pseudo-terminal only; -1 otherwise).
  int WatchFd() const { return watch_; }

  // Whether the far end holds the line open. A device always counts as open:
  // its far end's closing cannot be seen.
  bool FarEndOpen() const { return !IsPty() || opens_ > 0; }
  // The far end's openings and closings since the last call, in order.
  std::vector<Change> TakeChanges();
  // Counts the slave as closed: for when the master reports a hang-up that
  // the watch did not.
  void MarkClosed() { opens_ = 0; }
  // Whether the master reports a hang-up now.
  bool HangUpNow() const;

  bool ReadSettings(LineSettings& settings) const;

 private:
  int fd_ = -1;
  int watch_ = -1;
  int opens_ = 0;  // open descriptions of the slave, as the watch counted them
  std::string path_;
  bool restore_ = false;
  termios saved_{};
};

}  // namespace starlink_sim
