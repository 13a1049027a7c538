// The port the factory makes, which takes at each open the line the port's
// name stands for then: two pseudo-terminals stand for two serial devices.
#include "line/line_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "line/uucp_lock.h"
#include "support/pty_pair.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

class LinePort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first_.Ok());
    ASSERT_TRUE(second_.Ok());
    first_.CloseSlave();
    second_.CloseSlave();
    ASSERT_FALSE(locks_.Path().empty());
    options_.lockFolder = locks_.Path();
    format_.rate = 9600;
  }

  std::string LockOf(const test::PtyPair& device) const {
    char real[PATH_MAX];
    if (realpath(device.SlaveName().c_str(), real) == nullptr) return "";
    return locks_.Path() + "/" + LockFileName(real);
  }

  // Whether the next program can have the device: open it and flock it.
  static bool Free(const test::PtyPair& device) {
    const int fd = open(device.SlaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return locked;
  }

  static speed_t Speed(const test::PtyPair& device) {
    const termios t = device.Settings();
    return cfgetospeed(&t);
  }

  // Both as a serial device often is before a program takes it, HUPCL set.
  test::PtyPair first_{test::PtyStart::kFreshDevice};
  test::PtyPair second_{test::PtyStart::kFreshDevice};
  test::ScopedVariable com1_{"KESTRAVO_COM1"};
  test::TempDir locks_{"locks"};
  LineOptions options_;
  LineFormat format_;
};

// A port opened again while its line is open takes the line its name stands
// for now, and gives the old one back as a hang-up close does: its settings
// as they were found, HUPCL among them, so that the call on it ends; the old
// device is free for the next program, its lock gone.
TEST_F(LinePort, AReopenHangsUpTheLineThatWasOpen) {
  const termios found = first_.Settings();
  ASSERT_NE(found.c_cflag & HUPCL, 0u);
  com1_.Set(first_.SlaveName());
  const auto port = MakeLinePort(options_);
  ASSERT_TRUE(port->Open(0, format_)) << DescribeOpenError(port->LastOpenError());
  ASSERT_EQ(Speed(first_), static_cast<speed_t>(B9600));
  ASSERT_TRUE(test::FileExists(LockOf(first_)));

  com1_.Set(second_.SlaveName());
  ASSERT_TRUE(port->Open(0, format_)) << DescribeOpenError(port->LastOpenError());
  const termios given = first_.Settings();
  EXPECT_NE(given.c_cflag & HUPCL, 0u) << "the old line was kept up, not hung up";
  EXPECT_EQ(cfgetospeed(&given), cfgetospeed(&found));
  EXPECT_NE(given.c_lflag & ICANON, 0u);
  EXPECT_FALSE(test::FileExists(LockOf(first_)));
  EXPECT_TRUE(Free(first_));

  // The new line is the one in use.
  EXPECT_EQ(Speed(second_), static_cast<speed_t>(B9600));
  EXPECT_TRUE(test::FileExists(LockOf(second_)));
  EXPECT_FALSE(Free(second_));
  port->Close(false);
  EXPECT_FALSE(test::FileExists(LockOf(second_)));
}

// A device named on the command line is the line, whatever the port's
// variable says, and the messages about it say where it was named.
TEST_F(LinePort, ADeviceNamedOnTheCommandLineIsTheLine) {
  com1_.Set(first_.SlaveName());
  const speed_t untouched = Speed(first_);
  options_.lineName = second_.SlaveName();
  const auto port = MakeLinePort(options_);
  ASSERT_TRUE(port->Open(0, format_)) << DescribeOpenError(port->LastOpenError());
  EXPECT_EQ(Speed(second_), static_cast<speed_t>(B9600));
  EXPECT_EQ(Speed(first_), untouched);
  EXPECT_TRUE(Free(first_));
  port->Close(false);

  options_.lineName = "/nonexistent/ttyUSB9";
  const auto missing = MakeLinePort(options_);
  EXPECT_FALSE(missing->Open(0, format_));
  const LineOpenError error = missing->LastOpenError();
  EXPECT_EQ(error.device, "/nonexistent/ttyUSB9");
  EXPECT_TRUE(error.commandLine);
  EXPECT_NE(DescribeOpenError(error).find("(named on the command line)"), std::string::npos)
      << DescribeOpenError(error);
}

}  // namespace
}  // namespace kestravo
