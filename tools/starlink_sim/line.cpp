#include "starlink_sim/line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace starlink_sim {
namespace {

struct Rate {
  int rate;
  speed_t speed;
};
constexpr Rate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

int RateOf(speed_t speed) {
  for (const Rate& r : kRates)
    if (r.speed == speed) return r.rate;
  return 0;
}

std::string Failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Raw both ways: what the far end sends reaches the simulator untouched and
// nothing the simulator sends comes back as an echo.
void MakeRaw(termios& t, speed_t speed) {
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
}

}  // namespace

std::string Describe(const LineSettings& s) {
  return std::to_string(s.speed) + " " + std::to_string(s.dataBits) + " " + s.parity + " " +
         std::to_string(s.stopBits) + (s.hupcl ? " hupcl=on" : " hupcl=off");
}

speed_t SpeedFor(int rate) {
  for (const Rate& r : kRates)
    if (r.rate == rate) return r.speed;
  return B0;
}

Line::~Line() {
  Close();
}

bool Line::OpenPty(int rate, std::string& error) {
  Close();
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error = Failure("cannot make a pseudo-terminal");
    return false;
  }
  if (grantpt(fd_) != 0) {
    error = Failure("cannot make a pseudo-terminal (grantpt)");
    return false;
  }
  const char* slave = ptsname(fd_);
  if (slave == nullptr) {
    error = Failure("cannot name the pseudo-terminal's slave");
    return false;
  }
  path_ = slave;
  // A slave closed and opened again at once leaves no trace on the master
  // (its hang-up clears before the next poll), so the opens and closes are
  // counted from the device's own file events. The watch is set while the
  // slave is still locked, so that no opening goes uncounted.
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0 || inotify_add_watch(watch_, slave, IN_OPEN | IN_CLOSE) < 0) {
    error = Failure("cannot watch " + path_ + " for the far end's opening and closing");
    return false;
  }
  termios t{};
  if (tcgetattr(fd_, &t) != 0) {
    error = Failure("cannot read the settings of " + path_);
    return false;
  }
  MakeRaw(t, SpeedFor(rate));
  // A serial port starts with HUPCL set, and a dialer that means to keep
  // the line up must clear it itself.
  t.c_cflag |= HUPCL;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    error = Failure("cannot set up " + path_);
    return false;
  }
  if (unlockpt(fd_) != 0) {
    error = Failure("cannot unlock " + path_);
    return false;
  }
  return true;
}

bool Line::OpenDevice(const std::string& path, int rate, std::string& error) {
  Close();
  path_ = path;
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error = Failure("cannot open " + path);
    return false;
  }
  if (!isatty(fd_)) {
    error = path + " is not a serial device";
    return false;
  }
  if (tcgetattr(fd_, &saved_) != 0) {
    error = Failure("cannot read the settings of " + path);
    return false;
  }
  termios t = saved_;
  MakeRaw(t, SpeedFor(rate));
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    error = Failure("cannot set up " + path);
    return false;
  }
  restore_ = true;
  tcflush(fd_, TCIOFLUSH);
  return true;
}

void Line::Close() {
  if (fd_ >= 0) {
    if (restore_) tcsetattr(fd_, TCSANOW, &saved_);
    close(fd_);
  }
  if (watch_ >= 0) close(watch_);
  fd_ = -1;
  watch_ = -1;
  opens_ = 0;
  restore_ = false;
}

std::vector<Line::Change> Line::TakeChanges() {
  std::vector<Change> changes;
  if (watch_ < 0) return changes;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(watch_, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_OPEN) != 0 && ++opens_ == 1) changes.push_back(Change::Opened);
      if ((event.mask & IN_CLOSE) != 0 && opens_ > 0 && --opens_ == 0)
        changes.push_back(Change::Closed);
    }
  }
  return changes;
}

bool Line::HangUpNow() const {
  pollfd watched{fd_, POLLIN, 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

bool Line::ReadSettings(LineSettings& settings) const {
  termios t{};
  // On a pseudo-terminal the master reports the slave's settings.
  if (tcgetattr(fd_, &t) != 0) return false;
  settings.speed = RateOf(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5:
      settings.dataBits = 5;
      break;
    case CS6:
      settings.dataBits = 6;
      break;
    case CS7:
      settings.dataBits = 7;
      break;
    default:
      settings.dataBits = 8;
      break;
  }
  settings.parity = (t.c_cflag & PARENB) == 0 ? 'N' : (t.c_cflag & PARODD) != 0 ? 'O' : 'E';
  settings.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
  settings.hupcl = (t.c_cflag & HUPCL) != 0;
  return true;
}

}  // namespace starlink_sim
