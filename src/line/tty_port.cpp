#include "line/tty_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/clock.h"
#include "base/exit_guard.h"
#include "base/file_io.h"
#include "line/line_name.h"

namespace kestravo {

struct TtyPort::SavedSettings {
  termios settings{};
};

namespace {

speed_t SpeedFor(int32_t rate) {
  switch (rate) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD | CSTOPB;

// The bytes the device's driver has lost so far: the UART's overruns and the
// driver's own buffer running over. False where the device keeps no counts.
bool DeviceLosses(int fd, uint64_t& lost) {
  serial_icounter_struct counts{};
  if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return false;
  lost = static_cast<uint64_t>(counts.overrun) + static_cast<uint64_t>(counts.buf_overrun);
  return true;
}

// The least the exit guard needs to give the open line back from a signal
// handler: the program opens one line at a time.
struct LineRestore {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios settings{};   // as found, HUPCL cleared
  bool putBack = true;  // false when found at speed 0, which would drop DTR
};
LineRestore lineRestore;

// Async-signal-safe (tcsetattr, tcgetattr, and an ioctl that is one system
// call): the device as it was found, DTR kept raised, exclusive mode left.
void RestoreLineNow() {
  if (lineRestore.active == 0) return;
  lineRestore.active = 0;
  if (lineRestore.putBack) {
    tcsetattr(lineRestore.fd, TCSANOW, &lineRestore.settings);
  } else {
    termios now{};
    if (tcgetattr(lineRestore.fd, &now) == 0) {
      now.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      tcsetattr(lineRestore.fd, TCSANOW, &now);
    }
  }
  ioctl(lineRestore.fd, TIOCNXCL);
}

// Raw mode: bytes pass untouched both ways, no echo, no signals, no flow
// control of the device's own (the driver holds the sender back itself),
// the line's carrier ignored so that opening and reading never wait for it.
bool RawSettings(termios& t, const LineFormat& format) {
  const speed_t speed = SpeedFor(format.rate);
  if (speed == B0) return false;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(kFrameBits | CRTSCTS);
  switch (format.dataBits) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  if (format.parityCode == 1) t.c_cflag |= PARENB | PARODD;
  if (format.parityCode == 3) t.c_cflag |= PARENB;
  if (format.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0;
}

}  // namespace

TtyPort::TtyPort(std::string lockFolder, std::string devicePath)
    : lockFolder_(std::move(lockFolder)),
      devicePath_(std::move(devicePath)),
      saved_(std::make_unique<SavedSettings>()) {}

TtyPort::~TtyPort() {
  Close(true);
}

std::string TtyPort::DevicePath(int16_t portNumber) {
  return LineNameText(portNumber);
}

const char* TtyPort::DeviceVariable(int16_t portNumber) {
  return LineVariable(portNumber);
}

bool TtyPort::Refuse(int fd, int error, bool locked) {
  if (fd >= 0) close(fd);
  lock_.Release();
  lastOpenError_.error = error;
  lastOpenError_.locked = locked;
  if (error == EACCES || error == EPERM) lastOpenError_.access = AccessOf(lastOpenError_.device);
  lastOpenError_.explanation = DescribeTtyOpenError(lastOpenError_);
  return false;
}

bool TtyPort::Open(int16_t portNumber, const LineFormat& format) {
  if (fd_ >= 0) Close(false);
  const std::string path = devicePath_.empty() ? DevicePath(portNumber) : devicePath_;
  lastOpenError_ = LineOpenError{portNumber, path, 0, false};
  lastOpenError_.commandLine = !devicePath_.empty();
  const auto refuse = [this](int fd, int error, bool locked) { return Refuse(fd, error, locked); };
  // The lock file first: a device that another program holds is not even
  // opened, since an open can move its modem lines.
  const UucpLock::Result lock = lock_.Take(path, lockFolder_);
  if (lock.outcome != UucpLock::Outcome::Taken && lock.outcome != UucpLock::Outcome::Skipped) {
    lastOpenError_.lockHolder = lock.holder;
    lastOpenError_.lockFile = lock.file;
    return refuse(-1, lock.error, true);
  }
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(-1, errno, false);
  // Another program holding the line (or a path that is no terminal) is a
  // line this program cannot have.
  if (!isatty(fd)) return refuse(fd, ENOTTY, false);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(fd, errno, errno == EWOULDBLOCK);
  if (tcgetattr(fd, &saved_->settings) != 0) return refuse(fd, errno, false);
  // From now on only root can open the device beside us.
  ioctl(fd, TIOCEXCL);
  fd_ = fd;
  gone_ = false;
  if (!ApplySettings(format)) {
    const int error = errno;
    ioctl(fd_, TIOCNXCL);
    fd_ = -1;
    return refuse(fd, error, false);
  }
  // What arrived before the port was opened is not kept.
  tcflush(fd_, TCIFLUSH);
  int lines = 0;
  modemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
  countsLosses_ = DeviceLosses(fd_, lostAtOpen_);
  lostSinceOpen_ = 0;

  if (lineRestore.active == 0) {
    lineRestore.fd = fd_;
    lineRestore.settings = saved_->settings;
    lineRestore.settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    lineRestore.putBack = cfgetospeed(&saved_->settings) != B0;
    lineRestore.active = 1;
    AddExitRestore(RestoreLineNow);
  }
  return true;
}

bool TtyPort::Configure(const LineFormat& format) {
  if (fd_ < 0) return false;
  if (!gone_ && ApplySettings(format)) return true;
  return RefuseSettings(gone_ ? 0 : errno);
}

[[gnu::cold]] bool TtyPort::RefuseSettings(int error) {
  lastOpenError_.error = error;
  lastOpenError_.explanation =
      std::string(lastOpenError_.portNumber == 0 ? "COM1" : "COM2") + ": stands for " +
      lastOpenError_.device + " (" + DeviceVariable(lastOpenError_.portNumber) + "), which " +
      (gone_ ? std::string("has hung up or been removed.")
             : "does not take the new settings" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) + ".");
  return false;
}

bool TtyPort::ApplySettings(const LineFormat& format) {
  termios current{};
  if (tcgetattr(fd_, &current) != 0) return false;
  termios wanted = current;
  if (!RawSettings(wanted, format)) return false;
  if (tcsetattr(fd_, TCSANOW, &wanted) == 0) return true;
  if (errno != EINVAL) return false;
  // A pseudo-terminal keeps its own frame bits and refuses a change of
  // them alone; the rest of the settings still apply.
  wanted.c_cflag = (wanted.c_cflag & ~kFrameBits) | (current.c_cflag & kFrameBits);
  return tcsetattr(fd_, TCSANOW, &wanted) == 0;
}

void TtyPort::Close(bool keepLine) {
  if (fd_ < 0) return;
  termios restore = saved_->settings;
  bool putBack = true;
  if (keepLine) {
    // Closing the device with HUPCL set would drop DTR, and so would
    // putting back settings with it or with the speed 0: the call must
    // outlive the program.
    termios current{};
    if (tcgetattr(fd_, &current) == 0 && (current.c_cflag & HUPCL) != 0) {
      current.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      tcsetattr(fd_, TCSANOW, &current);
    }
    restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    saved_->settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    putBack = cfgetospeed(&restore) != B0;
  }
  if (putBack && !gone_) tcsetattr(fd_, TCSANOW, &restore);
  // Exclusive mode belongs to the tty, not to this descriptor: it would
  // outlive the close wherever another descriptor keeps the tty open.
  ioctl(fd_, TIOCNXCL);
  if (lineRestore.fd == fd_) {
    lineRestore.active = 0;
    lineRestore.fd = -1;
    RemoveExitRestore(RestoreLineNow);
  }
  close(fd_);
  fd_ = -1;
  gone_ = false;
  modemLines_ = false;
  countsLosses_ = false;
  lock_.Release();
}

int TtyPort::HandOver() {
  if (fd_ < 0) return -1;
  termios current{};
  if (tcgetattr(fd_, &current) == 0 && (current.c_cflag & HUPCL) != 0) {
    current.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(fd_, TCSANOW, &current);
  }
  // Exclusive mode would refuse the program's own open of the device, and
  // the flock, which belongs to the open file that the program inherits,
  // its lock of it.
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  // A program given the descriptor itself reads it as any descriptor it is
  // handed: one that waits for data.
  const int status = fcntl(fd_, F_GETFL);
  if (status >= 0) fcntl(fd_, F_SETFL, status & ~O_NONBLOCK);
  const int flags = fcntl(fd_, F_GETFD);
  if (flags >= 0) fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC);
  // From here on nothing puts the found settings back: they may hold another
  // speed, and the call belongs to the next program.
  if (lineRestore.fd == fd_) {
    lineRestore.active = 0;
    lineRestore.fd = -1;
    RemoveExitRestore(RestoreLineNow);
  }
  const int fd = fd_;
  fd_ = -1;
  gone_ = false;
  modemLines_ = false;
  countsLosses_ = false;
  return fd;
}

void TtyPort::ReleaseHandedOver() {
  lock_.Release();
}

void TtyPort::SetModemControl(uint8_t value) {
  if (fd_ < 0 || gone_ || !modemLines_) return;
  int raise = 0;
  int drop = 0;
  ((value & kModemDtr) != 0 ? raise : drop) |= TIOCM_DTR;
  ((value & kModemRts) != 0 ? raise : drop) |= TIOCM_RTS;
  if (raise != 0) ioctl(fd_, TIOCMBIS, &raise);
  if (drop != 0) ioctl(fd_, TIOCMBIC, &drop);
}

uint8_t TtyPort::ModemStatus() {
  if (fd_ < 0 || gone_) return 0;
  if (!modemLines_) return kModemCts | kModemDsr;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) return 0;
  uint8_t status = 0;
  if ((lines & TIOCM_CTS) != 0) status |= kModemCts;
  if ((lines & TIOCM_DSR) != 0) status |= kModemDsr;
  return status;
}

int TtyPort::Read(uint8_t* buffer, int capacity) {
  if (fd_ < 0 || gone_) return -1;
  const ssize_t n = read(fd_, buffer, static_cast<size_t>(capacity));
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // End of file on a raw tty with VMIN 1 means the line hung up; EIO that
  // the device has gone.
  gone_ = true;
  return -1;
}

int TtyPort::Write(const uint8_t* data, int count) {
  if (fd_ < 0 || gone_) return -1;
  const ssize_t n = write(fd_, data, static_cast<size_t>(count));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  gone_ = true;
  return -1;
}

void TtyPort::DiscardInput() {
  if (fd_ < 0 || gone_) return;
  tcflush(fd_, TCIFLUSH);
}

uint64_t TtyPort::LostCount() {
  if (fd_ < 0 || gone_ || !countsLosses_) return lostSinceOpen_;
  // The counts run from the device's start, not from our open; a look that
  // fails keeps the last count, so that it never seems to fall and rise.
  uint64_t lost = 0;
  if (DeviceLosses(fd_, lost) && lost >= lostAtOpen_) lostSinceOpen_ = lost - lostAtOpen_;
  return lostSinceOpen_;
}

bool TtyPort::WaitWritable(int timeoutMs) {
  if (fd_ < 0 || gone_) return false;
  return WaitForRoom(*wait_, fd_, timeoutMs, gone_);
}

void TtyPort::Pause(int timeoutMs) {
  wait_->WaitFor(-1, 0, MonotonicMs() + timeoutMs);
}

}  // namespace kestravo

namespace kestravo {
namespace {

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
}

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == gid) return true;
  return false;
}

// " (NAME)" for a running process, as the system names it, shown only as
// far as it is plain text; "" when it cannot be read.
[[gnu::cold]] std::string ProcessName(long pid) {
  std::string name;
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  if (!ReadFileStart(path, 64, name).ok()) return "";
  while (!name.empty() && name.back() == '\n') name.pop_back();
  if (name.empty()) return "";
  for (char c : name)
    if (c < ' ' || c > '~') return "";
  return " (" + name + ")";
}

// Read and write for the group: 0060 of the mode.
constexpr unsigned kGroupReadWrite = S_IRGRP | S_IWGRP;

// What standing in the device's group would give: the advice for a device
// the user may not open.
std::string AccessAdvice(const LineOpenError::Access& access) {
  if (!access.known)
    return " Join the group that owns it, usually dialout (sudo usermod -aG dialout $USER), then "
           "log out and in again.";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", access.mode & 07777u);
  const std::string whose =
      " It belongs to " + access.owner + ":" + access.group + " with mode " + mode;
  const bool groupHelps =
      (access.mode & kGroupReadWrite) == kGroupReadWrite && access.group != "root";
  if (groupHelps && !access.inGroup)
    return whose + ": join the group " + access.group + " (sudo usermod -aG " + access.group +
           " $USER), then log out and in again.";
  if (groupHelps)
    return whose + ", and this session is in " + access.group +
           " already, so something else refuses it (an access control list or a security "
           "policy): ask the machine's administrator.";
  return whose +
         ", so no group of yours can open it: have it given to a group with read and "
         "write (for example a udev rule with GROUP=\"dialout\", MODE=\"0660\"), "
         "then join that group, or run Kestravo as " +
         access.owner + ".";
}

}  // namespace

[[gnu::cold]] LineOpenError::Access AccessOf(const std::string& device) {
  LineOpenError::Access access;
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return access;
  access.known = true;
  access.owner = UserName(st.st_uid);
  access.group = GroupName(st.st_gid);
  access.mode = static_cast<unsigned>(st.st_mode) & 07777u;
  access.inGroup = InGroup(st.st_gid);
  return access;
}

[[gnu::cold]] std::string DescribeTtyOpenError(const LineOpenError& error) {
  const std::string port = error.portNumber == 0 ? "COM1" : "COM2";
  const std::string variable = TtyPort::DeviceVariable(error.portNumber);
  if (error.device.empty()) return port + ": the port's settings are not accepted.";
  std::string text = port + ": stands for " + error.device + " (" +
                     LineOrigin(error.portNumber, error.commandLine) + "), which ";
  if (error.locked && !error.lockFile.empty()) {
    const std::string pid = std::to_string(error.lockHolder);
    if (error.error != 0)
      return text + "process " + pid + " had locked; it has ended, but its lock file " +
             error.lockFile + " cannot be removed here: " + std::strerror(error.error) +
             ". Remove that file (as its owner), then start Kestravo again.";
    if (error.lockHolder == 0)
      return text + "is locked by " + error.lockFile + ", which names no process. If no " +
             "program uses the line, remove that file, then start Kestravo again.";
    return text + "process " + pid + ProcessName(error.lockHolder) + " has locked (" +
           error.lockFile + "). End that program, then start Kestravo again.";
  }
  if (error.locked)
    return text + "another program has locked for itself. End that program, then start " +
           "Kestravo again.";
  if (error.error == ENOTTY && error.commandLine)
    return text +
           "is not a serial device. Name the serial device, for example kestravo "
           "/dev/ttyUSB0.";
  if (error.error == ENOTTY)
    return text + "is not a serial device. Set " + variable +
           " to the serial device, for example /dev/ttyUSB0.";
  text += "cannot be opened";
  if (error.error != 0) text += std::string(": ") + std::strerror(error.error);
  text += ".";
  switch (error.error) {
    case EACCES:
    case EPERM:
      return text + AccessAdvice(error.access);
    case EBUSY:
      return text + " Another program has it for its own use; end that program, then start " +
             "Kestravo again.";
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
      if (error.commandLine)
        return text + " Check that the device is there (an adapter plugged in) and that the " +
               "command line names it, for example kestravo /dev/ttyUSB0.";
      return text + " Check that the device is there (an adapter plugged in) and that " + variable +
             " names it, for example " + variable + "=/dev/ttyUSB0.";
    default:
      return text;
  }
}

}  // namespace kestravo
