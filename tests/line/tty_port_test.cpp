// The communications interface over a real pseudo-terminal pair: the slave
// stands for COM1, the test plays the other end of the line on the master.
#include "line/tty_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "line/line_port.h"
#include "line/uucp_lock.h"
#include "serial/comm.h"
#include "support/ordinary_user.h"
#include "support/pty_pair.h"
#include "support/reporting_child.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

class TtyPortOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    pty_.CloseSlave();
    com1_.Set(pty_.SlaveName());
  }
  void TearDown() override { comm_.CommCloseHangUp(); }

  termios SlaveSettings() { return pty_.Settings(); }

  speed_t SlaveSpeed() {
    const termios t = SlaveSettings();
    return cfgetospeed(&t);
  }

  // Waits, as the program's one wait would, until `wanted` bytes came
  // through CommReceive or the line stayed quiet for a second.
  std::string ReceiveThroughTheWait(size_t wanted) {
    std::string got;
    while (got.size() < wanted) {
      LineSource& line = comm_.Driver();
      pollfd watched{line.Fd(), line.Events(), 0};
      if (watched.fd < 0 || poll(&watched, 1, 1000) <= 0) break;
      line.OnReady(watched.revents);
      int16_t status = 0;
      got += comm_.CommReceive(status);
    }
    return got;
  }

  std::string ReadMaster(size_t wanted) { return pty_.ReadMaster(wanted, 1000); }

  // The slave's settings as a fresh device would have them, HUPCL set so
  // that the keep-line close has something to clear.
  test::PtyPair pty_{test::PtyStart::kFreshDevice};
  test::ScopedVariable com1_{"KESTRAVO_COM1"};
  // A lock folder of the test's own: the machine's /var/lock is shared with
  // every program and test on it, and a lock left there by a killed process
  // whose PID has come round again would hold the device.
  test::TempDir locks_{"locks"};
  LineOptions Options() const {
    LineOptions options;
    options.lockFolder = locks_.Path();
    return options;
  }
  Comm comm_{Options()};
};

// The number `body` gives (an errno, a case), run as an ordinary user; -1
// when it gave none.
template <typename Body>
int OrdinaryUsersNumber(Body body) {
  const std::string said = test::AsOrdinaryUser([&body] { return std::to_string(body()); });
  if (said.empty() || said.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(said);
}

// The errno with which an ordinary user's open of `path` fails, 0 when it opens.
int OrdinaryOpenError(const std::string& path) {
  return OrdinaryUsersNumber([&path] {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    close(fd);
    return 0;
  });
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TtyPortDevices, ComPortsStandForTheDevicesInTheEnvironment) {
  test::ScopedVariable com1("KESTRAVO_COM1");
  test::ScopedVariable com2("KESTRAVO_COM2");
  com1.Unset();
  com2.Unset();
  EXPECT_EQ(TtyPort::DevicePath(0), "/dev/ttyS0");
  EXPECT_EQ(TtyPort::DevicePath(1), "/dev/ttyS1");
  com2.Set("/dev/ttyUSB0");
  EXPECT_EQ(TtyPort::DevicePath(1), "/dev/ttyUSB0");
  EXPECT_EQ(TtyPort::DevicePath(0), "/dev/ttyS0");
}

TEST_F(TtyPortOverPty, OpeningSetsTheRateAndRawMode) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  const termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B2400));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  // A pseudo-terminal may keep 8 bits without parity; whatever it keeps,
  // the frame is one of the two.
  const tcflag_t frame = t.c_cflag & (CSIZE | PARENB | PARODD);
  EXPECT_TRUE(frame == (CS7 | PARENB) || frame == CS8) << std::oct << frame;
}

TEST_F(TtyPortOverPty, EveryRateReachesTheDevice) {
  struct Case {
    const char* rate;
    speed_t speed;
  };
  const Case cases[] = {{"110", B110},     {"150", B150},     {"300", B300},
                        {"600", B600},     {"1200", B1200},   {"2400", B2400},
                        {"4800", B4800},   {"9600", B9600},   {"19200", B19200},
                        {"38400", B38400}, {"57600", B57600}, {"115200", B115200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The first pass opens, the others set the open port anew.
    ASSERT_EQ(comm_.CommOpen(std::string("COM1:,") + c.rate + ",N,8,1,NONE"), 0);
    EXPECT_EQ(SlaveSpeed(), c.speed);
  }
}

TEST_F(TtyPortOverPty, ChangingOnlyTheFrameOfTheOpenPortSucceeds) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,N,8,1,NONE"), 0);
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,O,5,2,NONE"), 0);
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,N,8,1,NONE"), 0);
  EXPECT_EQ(SlaveSpeed(), static_cast<speed_t>(B2400));
}

TEST_F(TtyPortOverPty, ReceivedBytesComeThroughWithoutNuls) {
  // Written before the open: not kept.
  ASSERT_EQ(write(pty_.Master(), "stale", 5), 5);
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  const std::string line("\0CONNECT\0 2400\r\n\x1b[m", 19);
  ASSERT_EQ(write(pty_.Master(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  EXPECT_EQ(ReceiveThroughTheWait(17), "CONNECT 2400\r\n\x1b[m");
  int16_t status = 0;
  EXPECT_EQ(comm_.CommReceive(status), "");
  EXPECT_EQ(status, -5);
}

TEST_F(TtyPortOverPty, ALargeBurstComesThroughInOrder) {
  ASSERT_EQ(comm_.CommOpen("COM1:,115200,N,8,1,NONE"), 0);
  std::string burst(2000, ' ');
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(1 + i % 251);
  ASSERT_EQ(write(pty_.Master(), burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
  EXPECT_EQ(ReceiveThroughTheWait(burst.size()), burst);
}

// A sender far faster than the program: a MiB written to the line as fast
// as the device takes it, received through the wait and CommReceive as the
// pump does, arrives whole and in order, with no overflow on the way.
TEST_F(TtyPortOverPty, AFloodThroughTheWaitLosesNothing) {
  ASSERT_EQ(comm_.CommOpen("COM1:,115200,N,8,1,NONE"), 0);
  std::string flood(1 << 20, ' ');
  for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>('!' + i % 90);
  const pid_t sender = fork();
  ASSERT_GE(sender, 0);
  if (sender == 0) {
    fcntl(pty_.Master(), F_SETFL, fcntl(pty_.Master(), F_GETFL) & ~O_NONBLOCK);
    for (size_t done = 0; done < flood.size();) {
      const ssize_t n = write(pty_.Master(), flood.data() + done, flood.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  std::string got;
  int overflows = 0;
  while (got.size() < flood.size()) {
    LineSource& line = comm_.Driver();
    pollfd watched{line.Fd(), line.Events(), 0};
    // The bound only keeps a lost byte from hanging the test.
    ASSERT_EQ(poll(&watched, 1, 20000), 1) << "stuck after " << got.size() << " bytes";
    line.OnReady(watched.revents);
    int16_t status = 0;
    got += comm_.CommReceive(status);
    overflows += status == -3;
  }
  EXPECT_EQ(overflows, 0);
  EXPECT_TRUE(got == flood) << "the text differs from byte "
                            << std::mismatch(got.begin(), got.end(), flood.begin()).first -
                                   got.begin();
  int status = 0;
  ASSERT_EQ(waitpid(sender, &status, 0), sender);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the device still holds when received text is thrown away goes with
// it: stale text (a failure word, say) never turns up after the discard.
TEST_F(TtyPortOverPty, TextThrownAwayInTheDeviceDoesNotTurnUpLater) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  const auto arrived = [&] {
    pollfd watched{comm_.Driver().Fd(), POLLIN, 0};
    return poll(&watched, 1, 20000) == 1;
  };
  ASSERT_EQ(write(pty_.Master(), "stale busy\r\n", 12), 12);
  ASSERT_TRUE(arrived());
  comm_.CommDiscardReceived();
  ASSERT_EQ(write(pty_.Master(), "fresh", 5), 5);
  EXPECT_EQ(ReceiveThroughTheWait(5), "fresh");

  ASSERT_EQ(write(pty_.Master(), "stale name:", 11), 11);
  ASSERT_TRUE(arrived());
  comm_.CommFlush();
  ASSERT_EQ(write(pty_.Master(), "again", 5), 5);
  EXPECT_EQ(ReceiveThroughTheWait(5), "again");
}

// A pseudo-terminal keeps no counts of lost bytes: it loses none, and the
// port says 0 rather than failing.
TEST_F(TtyPortOverPty, APseudoTerminalCountsNoLosses) {
  TtyPort port(locks_.Path());
  LineFormat format;
  format.rate = 2400;
  ASSERT_TRUE(port.Open(0, format));
  EXPECT_EQ(port.LostCount(), 0u);
  ASSERT_EQ(write(pty_.Master(), "x", 1), 1);
  uint8_t byte = 0;
  pollfd watched{port.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 20000), 1);
  EXPECT_EQ(port.Read(&byte, 1), 1);
  EXPECT_EQ(port.LostCount(), 0u);
  port.Close(true);
}

// A pseudo-terminal has no modem lines: the port reports CTS and DSR raised,
// so that a line opened with the CTS handshake sends, and a read that finds
// nothing there is no end of the line.
TEST_F(TtyPortOverPty, ALineWithoutModemLinesOrDataIsStillALine) {
  TtyPort port(locks_.Path());
  LineFormat format;
  format.rate = 2400;
  ASSERT_TRUE(port.Open(0, format));
  EXPECT_EQ(port.ModemStatus(), kModemCts | kModemDsr);
  uint8_t byte = 0;
  EXPECT_EQ(port.Read(&byte, 1), 0);
  EXPECT_FALSE(port.Gone());
  ASSERT_EQ(write(pty_.Master(), "x", 1), 1);
  pollfd watched{port.Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 20000), 1);
  EXPECT_EQ(port.Read(&byte, 1), 1);
  EXPECT_EQ(port.Read(&byte, 1), 0);
  EXPECT_FALSE(port.Gone());
  port.Close(true);

  ASSERT_EQ(comm_.CommOpen("COM1:,2400,N,8,1,CTS"), 0);
  EXPECT_EQ(comm_.CommSend("ATZ\r"), 4);
  EXPECT_EQ(ReadMaster(4), "ATZ\r");
}

// A transmitter that takes nothing for now (output stopped, as by the far
// end's flow control) is busy, not gone: the write takes 0 bytes, and once
// the line goes on, the rest goes out.
TEST_F(TtyPortOverPty, AStalledTransmitterIsBusyNotGone) {
  TtyPort port(locks_.Path());
  LineFormat format;
  format.rate = 115200;
  ASSERT_TRUE(port.Open(0, format));
  ASSERT_EQ(tcflow(port.Fd(), TCOOFF), 0);
  const std::string chunk(1024, 'x');
  size_t taken = 0;
  int written = 1;
  // The bound only keeps a device that never fills from holding the test.
  while (written > 0 && taken < (16u << 20)) {
    written =
        port.Write(reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
    if (written > 0) taken += static_cast<size_t>(written);
  }
  EXPECT_EQ(written, 0) << "after " << taken << " bytes";
  EXPECT_FALSE(port.Gone());
  EXPECT_FALSE(port.WaitWritable(0));
  ASSERT_EQ(tcflow(port.Fd(), TCOON), 0);
  EXPECT_EQ(ReadMaster(taken).size(), taken);
  EXPECT_TRUE(port.WaitWritable(1000));
  EXPECT_EQ(port.Write(reinterpret_cast<const uint8_t*>("y"), 1), 1);
  EXPECT_FALSE(port.Gone());
  port.Close(true);
}

// The port itself gives its lock file up, not only whoever owns it: at the
// close, and at an open that fails after the lock was taken.
TEST_F(TtyPortOverPty, ThePortGivesItsLockUpAtTheCloseAndAtAFailedOpen) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(pty_.SlaveName().c_str(), real), nullptr);
  const std::string lockFile = locks_.Path() + "/" + LockFileName(real);
  TtyPort port(locks_.Path());
  LineFormat format;
  format.rate = 2400;
  for (bool keepLine : {true, false}) {
    SCOPED_TRACE(keepLine ? "keep-line close" : "hang-up close");
    ASSERT_TRUE(port.Open(0, format));
    EXPECT_TRUE(test::FileExists(lockFile));
    port.Close(keepLine);
    EXPECT_FALSE(test::FileExists(lockFile));
  }
  // Another program has the device's flock: the open fails after our lock
  // file was made.
  const int holder = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(port.Open(0, format));
  EXPECT_TRUE(port.LastOpenError().locked);
  EXPECT_FALSE(test::FileExists(lockFile));
  close(holder);
  // Nothing is left to keep the port's next open off its own device.
  ASSERT_TRUE(port.Open(0, format)) << DescribeOpenError(port.LastOpenError());
  port.Close(false);
  EXPECT_FALSE(test::FileExists(lockFile));
}

TEST_F(TtyPortOverPty, SentBytesArriveUntouched) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  const std::string text("\x01user:port;pw\r\nD555\n", 21);
  EXPECT_EQ(comm_.CommSend(text), static_cast<int16_t>(text.size()));
  EXPECT_EQ(ReadMaster(text.size()), text);
  EXPECT_EQ(comm_.CommSendQueued("queued"), 0);
  EXPECT_EQ(ReadMaster(6), "queued");
}

TEST_F(TtyPortOverPty, TheLineIsTakenForThisProgramAlone) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  // Another open of the device cannot take the lock...
  const int other = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(other);
  // ...and another program of ours cannot open the port.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Comm second(Options());
    _exit(second.CommOpen("COM1:,2400,E,7,1,NONE") == -1 ? 0 : 1);
  }
  int childStatus = 0;
  ASSERT_EQ(waitpid(child, &childStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(childStatus));
  EXPECT_EQ(WEXITSTATUS(childStatus), 0) << "the second program opened a line in use";
}

// flock keeps out only the programs that lock; exclusive mode keeps out any
// program that opens the device, root alone excepted, for as long as the
// line is ours.
TEST_F(TtyPortOverPty, NoOtherProgramOpensTheLineWhileItIsOurs) {
  ASSERT_EQ(chmod(pty_.SlaveName().c_str(), 0666), 0);
  ASSERT_EQ(OrdinaryOpenError(pty_.SlaveName()), 0);
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), EBUSY);
  comm_.CommCloseKeepLine();
  EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), 0);
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  comm_.CommCloseHangUp();
  EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), 0);
}

// The status stays -1; why the line could not be had comes up beside it.
TEST_F(TtyPortOverPty, WhyTheLineCannotBeHadComesUpThroughComm) {
  struct Case {
    const char* name;
    std::string device;
    int error;
    bool locked;
  };
  const int holder = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  for (const Case& c : {Case{"missing", "/nonexistent/ttyS9", ENOENT, false},
                        Case{"no terminal", "/dev/null", ENOTTY, false},
                        Case{"locked", pty_.SlaveName(), EWOULDBLOCK, true}}) {
    SCOPED_TRACE(c.name);
    com1_.Set(c.device);
    EXPECT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
    const LineOpenError error = comm_.LastOpenError();
    EXPECT_EQ(error.portNumber, 0);
    EXPECT_EQ(error.device, c.device);
    EXPECT_EQ(error.error, c.error);
    EXPECT_EQ(error.locked, c.locked);
  }
  close(holder);
  // A device the user may not open: the usual case of a user outside the
  // dialout group.
  ASSERT_EQ(chmod(pty_.SlaveName().c_str(), 0600), 0);
  com1_.Set(pty_.SlaveName());
  const int denied = OrdinaryUsersNumber([this] {
    Comm comm(Options());
    return comm.CommOpen("COM1:,2400,E,7,1,NONE") == -1 ? comm.LastOpenError().error : 0;
  });
  EXPECT_EQ(denied, EACCES);
  // An open that succeeds leaves no error behind.
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  EXPECT_EQ(comm_.LastOpenError().error, 0);
}

TEST(TtyPortDevices, TheOpenErrorSaysWhatFailedAndWhatUsuallyMendsIt) {
  struct Case {
    LineOpenError error;
    const char* expected;
  };
  const Case cases[] = {
      {{0, "/dev/ttyS0", EACCES, false},
       "COM1: stands for /dev/ttyS0 (KESTRAVO_COM1), which cannot be opened: Permission denied. "
       "Join the group that owns it, usually dialout (sudo usermod -aG dialout $USER), then log "
       "out and in again."},
      {{1, "/dev/ttyUSB3", ENOENT, false},
       "COM2: stands for /dev/ttyUSB3 (KESTRAVO_COM2), which cannot be opened: No such file or "
       "directory. Check that the device is there (an adapter plugged in) and that KESTRAVO_COM2 "
       "names it, for example KESTRAVO_COM2=/dev/ttyUSB0."},
      {{0, "/dev/ttyS0", EBUSY, false},
       "COM1: stands for /dev/ttyS0 (KESTRAVO_COM1), which cannot be opened: Device or resource "
       "busy. Another program has it for its own use; end that program, then start Kestravo "
       "again."},
      {{0, "/dev/ttyS0", EWOULDBLOCK, true},
       "COM1: stands for /dev/ttyS0 (KESTRAVO_COM1), which another program has locked for "
       "itself. End that program, then start Kestravo again."},
      {{0, "/dev/null", ENOTTY, false},
       "COM1: stands for /dev/null (KESTRAVO_COM1), which is not a serial device. Set "
       "KESTRAVO_COM1 to the serial device, for example /dev/ttyUSB0."},
      {{0, "/dev/ttyS0", EINVAL, false},
       "COM1: stands for /dev/ttyS0 (KESTRAVO_COM1), which cannot be opened: Invalid argument."},
      {{0, "", 0, false}, "COM1: the port's settings are not accepted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.device + " " + std::to_string(c.error.error));
    EXPECT_EQ(DescribeTtyOpenError(c.error), c.expected);
  }
}

// A device the user may not open: whose it is says whether a group helps.
TEST(TtyPortDevices, PermissionAdviceFollowsTheDevicesOwnerGroupAndMode) {
  struct Case {
    const char* name;
    LineOpenError::Access access;
    const char* advice;  // after "...cannot be opened: Permission denied."
  };
  const Case cases[] = {
      {"the group may use it",
       {true, "root", "dialout", 0660, false},
       " It belongs to root:dialout with mode 0660: join the group dialout (sudo usermod -aG "
       "dialout $USER), then log out and in again."},
      {"another group of the system",
       {true, "root", "uucp", 0660, false},
       " It belongs to root:uucp with mode 0660: join the group uucp (sudo usermod -aG uucp "
       "$USER), then log out and in again."},
      {"no group may use it",
       {true, "root", "root", 0600, false},
       " It belongs to root:root with mode 0600, so no group of yours can open it: have it given "
       "to a group with read and write (for example a udev rule with GROUP=\"dialout\", "
       "MODE=\"0660\"), then join that group, or run Kestravo as root."},
      {"the group may only read",
       {true, "uucp", "dialout", 0640, false},
       " It belongs to uucp:dialout with mode 0640, so no group of yours can open it: have it "
       "given to a group with read and write (for example a udev rule with GROUP=\"dialout\", "
       "MODE=\"0660\"), then join that group, or run Kestravo as uucp."},
      {"the root group is no advice",
       {true, "root", "root", 0660, false},
       " It belongs to root:root with mode 0660, so no group of yours can open it: have it given "
       "to a group with read and write (for example a udev rule with GROUP=\"dialout\", "
       "MODE=\"0660\"), then join that group, or run Kestravo as root."},
      {"in the group already",
       {true, "root", "dialout", 0660, true},
       " It belongs to root:dialout with mode 0660, and this session is in dialout already, so "
       "something else refuses it (an access control list or a security policy): ask the "
       "machine's administrator."},
      {"not looked at",
       {},
       " Join the group that owns it, usually dialout (sudo usermod -aG dialout $USER), then log "
       "out and in again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineOpenError error{0, "/dev/ttyS0", EACCES, false};
    error.access = c.access;
    EXPECT_EQ(DescribeTtyOpenError(error),
              std::string("COM1: stands for /dev/ttyS0 (KESTRAVO_COM1), which cannot be opened: "
                          "Permission denied.") +
                  c.advice);
  }
}

// A line named on the command line: the messages point there.
TEST(TtyPortDevices, ALineNamedOnTheCommandLineIsToldAsSuch) {
  LineOpenError missing{0, "/dev/ttyUSB7", ENOENT, false};
  missing.commandLine = true;
  EXPECT_EQ(DescribeTtyOpenError(missing),
            "COM1: stands for /dev/ttyUSB7 (named on the command line), which cannot be opened: No "
            "such file or directory. Check that the device is there (an adapter plugged in) and "
            "that the command line names it, for example kestravo /dev/ttyUSB0.");
  LineOpenError notTty{1, "/dev/null", ENOTTY, false};
  notTty.commandLine = true;
  EXPECT_EQ(DescribeTtyOpenError(notTty),
            "COM2: stands for /dev/null (named on the command line), which is not a serial device. "
            "Name the serial device, for example kestravo /dev/ttyUSB0.");
}

// The device's real owner and mode are read for the advice.
TEST_F(TtyPortOverPty, AnOpenRefusedForPermissionTellsWhoseTheDeviceIs) {
  ASSERT_EQ(chmod(pty_.SlaveName().c_str(), 0600), 0);
  const int told = OrdinaryUsersNumber([this] {
    Comm comm(Options());
    if (comm.CommOpen("COM1:,2400,E,7,1,NONE") != -1) return 1;
    const LineOpenError error = comm.LastOpenError();
    if (!error.access.known || (error.access.mode & 0777u) != 0600u) return 2;
    return error.explanation.find("with mode 0600, so no group of yours can open it") !=
                   std::string::npos
               ? 0
               : 3;
  });
  EXPECT_EQ(told, 0);
}

// The hand-over to the next program: the device stays open on a descriptor
// that survives the exec, as the call needs it, and nothing of ours keeps the
// next program's open or lock from succeeding, the lock file last.
TEST_F(TtyPortOverPty, AHandedOverLineStaysOpenForTheNextProgramWithTheCallUp) {
  test::TempDir locks("locks");
  LineOptions options;
  options.lockFolder = locks.Path();
  Comm comm(options);
  ASSERT_EQ(comm.CommOpen("COM1:,9600,E,7,1,NONE"), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(pty_.SlaveName().c_str(), real), nullptr);
  const std::string lockFile = locks.Path() + "/" + LockFileName(real);
  ASSERT_EQ(access(lockFile.c_str(), F_OK), 0);

  const int fd = comm.CommHandOver();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "kept across exec";
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking, as a descriptor handed on is";
  const termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600)) << "the call's speed, not the one found";
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);
  // The next program's open and flock succeed...
  ASSERT_EQ(chmod(pty_.SlaveName().c_str(), 0666), 0);
  EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), 0);
  const int next = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(next, 0);
  EXPECT_EQ(flock(next, LOCK_EX | LOCK_NB), 0);
  close(next);
  // ...and the lock file goes only when asked, at the last moment.
  EXPECT_EQ(access(lockFile.c_str(), F_OK), 0);
  comm.CommReleaseHandedOver();
  EXPECT_NE(access(lockFile.c_str(), F_OK), 0);
  // It is the line still.
  ASSERT_EQ(write(pty_.Master(), "hi", 2), 2);
  char got[2] = {};
  EXPECT_EQ(read(fd, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "hi");
  close(fd);
}

// Once handed over, an exit puts nothing back: the call's settings stay for
// the program that runs next.
TEST_F(TtyPortOverPty, AnExitAfterTheHandOverLeavesTheLineAsTheCallHasIt) {
  ASSERT_NE(SlaveSpeed(), static_cast<speed_t>(B9600));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    Comm comm(Options());
    if (comm.CommOpen("COM1:,9600,E,7,1,NONE") != 0) _exit(2);
    if (comm.CommHandOver() < 0) _exit(3);
    std::exit(0);  // through atexit and the exit guard, as the program's end is
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(SlaveSpeed(), static_cast<speed_t>(B9600));
  EXPECT_EQ(SlaveSettings().c_cflag & HUPCL, 0u);
}

// A signal that ends the program gives the device back as a normal end
// does: its settings as found, HUPCL cleared so that DTR stays raised, and
// out of exclusive mode.
TEST_F(TtyPortOverPty, EndingSignalsPutTheDeviceBackKeepingTheLine) {
  termios expected = SlaveSettings();
  ASSERT_NE(expected.c_cflag & HUPCL, 0u);
  expected.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  ASSERT_EQ(chmod(pty_.SlaveName().c_str(), 0666), 0);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    char opened = 0;
    const pid_t child = test::ForkReporting(
        [this] {
          static Comm* comm = new Comm(Options());  // held till the signal
          return comm->CommOpen("COM1:,9600,E,7,1,NONE") == 0 ? 'y' : 'n';
        },
        opened);
    ASSERT_GT(child, 0);
    ASSERT_EQ(opened, 'y');
    EXPECT_EQ(SlaveSpeed(), static_cast<speed_t>(B9600));
    EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), EBUSY);

    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal should still end the program";
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(SameSettings(SlaveSettings(), expected));
    EXPECT_EQ(SlaveSettings().c_cflag & HUPCL, 0u);
    EXPECT_EQ(OrdinaryOpenError(pty_.SlaveName()), 0);
  }
}

TEST_F(TtyPortOverPty, ALockedDeviceIsRefused) {
  const int holder = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
  EXPECT_FALSE(comm_.IsOpen());
  close(holder);
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
}

TEST_F(TtyPortOverPty, DevicesThatAreNoLineAreRefused) {
  const char* paths[] = {"/nonexistent/ttyS9", "/dev/null"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    com1_.Set(path);
    EXPECT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
    EXPECT_FALSE(comm_.IsOpen());
  }
}

TEST_F(TtyPortOverPty, KeepLineCloseLeavesNoHangUpOnClose) {
  ASSERT_NE(SlaveSettings().c_cflag & HUPCL, 0u);
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  comm_.CommCloseKeepLine();
  const termios t = SlaveSettings();
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  // The rest of the settings as they were found.
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  // The device is free again for the program that comes next.
  const int next = open(pty_.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(next, 0);
  EXPECT_EQ(flock(next, LOCK_EX | LOCK_NB), 0);
  close(next);
}

TEST_F(TtyPortOverPty, HangUpClosePutsTheSettingsBack) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  comm_.CommCloseHangUp();
  const termios t = SlaveSettings();
  EXPECT_NE(t.c_cflag & HUPCL, 0u);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
  EXPECT_FALSE(comm_.IsOpen());
}

TEST_F(TtyPortOverPty, ALineThatGoesAwayNeitherCrashesNorSpins) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  pty_.CloseMaster();
  LineSource& line = comm_.Driver();
  pollfd watched{line.Fd(), line.Events(), 0};
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
  line.OnReady(watched.revents);
  EXPECT_EQ(line.Fd(), -1);
  EXPECT_EQ(line.Events(), 0);
  int16_t status = 0;
  EXPECT_EQ(comm_.CommReceive(status), "");
  EXPECT_EQ(status, -5);
  EXPECT_EQ(comm_.CommSend("ATH\r"), -4);
  comm_.CommCloseKeepLine();
  EXPECT_FALSE(comm_.IsOpen());
}

// The switch of the open line's settings on a device that has gone says
// so, not that the settings were refused.
TEST_F(TtyPortOverPty, ASwitchOnALineThatHasGoneSaysItHasGone) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  pty_.CloseMaster();
  EXPECT_EQ(comm_.CommSend("ATH\r"), -4);
  ASSERT_TRUE(comm_.LineGone());
  EXPECT_EQ(comm_.CommOpen("COM1:,2400,N,8,1,NONE"), -1);
  EXPECT_EQ(DescribeOpenError(comm_.LastOpenError()),
            "COM1: stands for " + pty_.SlaveName() +
                " (KESTRAVO_COM1), which has hung up or been removed.");
}

TEST_F(TtyPortOverPty, ALineFoundGoneBySendingIsGivenUpToo) {
  ASSERT_EQ(comm_.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
  pty_.CloseMaster();
  EXPECT_EQ(comm_.CommSend("ATH\r"), -4);
  EXPECT_EQ(comm_.Driver().Fd(), -1);
  int16_t status = 0;
  EXPECT_EQ(comm_.CommReceive(status), "");
  EXPECT_EQ(status, -5);
}

}  // namespace
}  // namespace kestravo
