#include "support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestravo::test {
namespace {

// Neither end survives an exec: a program the test starts (tmux, the
// simulator, ser2net) would otherwise hold the far end open after the test
// has closed it.
bool CloseOnExec(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool ApplyStart(int slave, PtyStart start) {
  termios t{};
  if (tcgetattr(slave, &t) != 0) return false;
  if (start == PtyStart::kRaw) {
    cfmakeraw(&t);
  } else {
    t.c_cflag |= HUPCL;
    t.c_lflag |= ICANON | ECHO;
  }
  return tcsetattr(slave, TCSANOW, &t) == 0;
}

}  // namespace

// A line has no size: 0 x 0, as a serial device reports.
PtyPair::PtyPair(PtyStart start) {
  Open(0, 0);
  ok_ = ok_ && ApplyStart(slave_, start);
}

PtyPair::PtyPair(unsigned short cols, unsigned short rows) {
  Open(cols, rows);
}

PtyPair::~PtyPair() {
  CloseMaster();
  CloseSlave();
}

void PtyPair::Open(unsigned short cols, unsigned short rows) {
  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    master_ = slave_ = -1;
    return;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  slaveName_ = name;
  ok_ = CloseOnExec(master_) && CloseOnExec(slave_);
}

void PtyPair::CloseSlave() {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

int PtyPair::ReleaseMaster() {
  const int master = master_;
  master_ = -1;
  return master;
}

termios PtyPair::Settings() const {
  termios t{};
  EXPECT_EQ(tcgetattr(master_, &t), 0) << "the slave's settings could not be read";
  return t;
}

std::string PtyPair::ReadMaster(size_t wanted, int quietMs) const {
  std::string got;
  while (got.size() < wanted) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, quietMs) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace kestravo::test
