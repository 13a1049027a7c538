// The UUCP lock file of a device, taken by the line's open in a lock folder
// of the test's own (the real /var/lock is never touched): a pseudo-terminal
// stands for the device.
#include "line/uucp_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "serial/comm.h"
#include "support/ordinary_user.h"
#include "support/pty_pair.h"
#include "support/reporting_child.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::FileExists;
using test::ReadFile;
using test::WriteFile;

TEST(UucpLockFile, NamedForTheDeviceAndHoldingThePid) {
  struct Case {
    const char* device;
    const char* file;
  };
  const Case names[] = {{"/dev/ttyS0", "LCK..ttyS0"},
                        {"/dev/ttyUSB1", "LCK..ttyUSB1"},
                        {"/dev/pts/3", "LCK..pts_3"},
                        {"/dev/serial/by-id/usb-1", "LCK..serial_by-id_usb-1"},
                        {"/srv/lines/line", "LCK..line"}};
  for (const Case& c : names) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(LockFileName(c.device), c.file);
  }
  EXPECT_EQ(LockFileContent(1234), "      1234\n");
  EXPECT_EQ(LockFileContent(4194304), "   4194304\n");

  struct Pid {
    std::string content;
    long pid;
  };
  const int32_t binary = 4321;
  // Linux gives out PIDs below 4194304 at most: the highest is one, the
  // next no PID at all.
  const int32_t highest = 4194303;
  const int32_t beyond = 4194304;
  const Pid pids[] = {{"      1234\n", 1234},
                      {"   4194303\n", 4194303},
                      {"   4194304\n", 0},
                      {std::string(reinterpret_cast<const char*>(&highest), 4), 4194303},
                      {std::string(reinterpret_cast<const char*>(&beyond), 4), 0},
                      // The binary form is four bytes, nothing after them.
                      {std::string(reinterpret_cast<const char*>(&binary), 4) + "\n", 0},
                      {"0\n", 0},
                      {"1234\n", 1234},
                      {"  77  \n", 77},
                      {"99", 99},
                      {std::string(reinterpret_cast<const char*>(&binary), 4), 4321},
                      {"", 0},
                      {"\n", 0},
                      {"abc\n", 0},
                      {"12 34\n", 0},
                      {"1234\n\n", 0},
                      {"-5\n", 0},
                      {"12345678901\n", 0},
                      {"9999999999\n", 0}};
  for (const Pid& p : pids) {
    SCOPED_TRACE(p.content);
    EXPECT_EQ(ParseLockPid(p.content), p.pid);
  }
}

// A child that runs until it is killed, to hold a lock as a live process.
pid_t StartSleeper() {
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    for (;;) pause();
  }
  return child;
}

void Reap(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

// The PID of a process that has ended and been reaped.
pid_t EndedPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

class LockedLine : public test::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ASSERT_TRUE(pty_.Ok());
    pty_.CloseSlave();
    device_ = pty_.SlaveName();
    folder_ = Dir() + "/lock";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    lockFile_ = folder_ + "/" + LockFileName(device_);
    com1_.Set(device_);
  }

  LineOptions Options() const {
    LineOptions options;
    options.lockFolder = folder_;
    return options;
  }

  test::PtyPair pty_;
  test::ScopedVariable com1_{"KESTRAVO_COM1"};
  std::string device_;
  std::string folder_;
  std::string lockFile_;
};

TEST_F(LockedLine, TheOpenTakesTheLockAndTheClosesGiveItBack) {
  Comm comm(Options());
  for (bool keepLine : {true, false}) {
    SCOPED_TRACE(keepLine ? "keep-line close" : "hang-up close");
    ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
    struct stat st {};
    ASSERT_EQ(stat(lockFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0444, 0444u) << "others must be able to read whose it is";
    if (keepLine) {
      comm.CommCloseKeepLine();
    } else {
      comm.CommCloseHangUp();
    }
    EXPECT_FALSE(FileExists(lockFile_));
  }
  // Nothing of ours is left in the folder.
  EXPECT_EQ(rmdir(folder_.c_str()), 0);
}

// Every program that names the device finds the same lock, whether it names
// it through a link (as the names in /dev/serial/by-id/ are) or not.
TEST_F(LockedLine, ADeviceNamedThroughALinkIsLockedByItsOwnName) {
  const std::string link = Dir() + "/modem";
  ASSERT_EQ(symlink(device_.c_str(), link.c_str()), 0);
  com1_.Set(link);
  Comm comm(Options());
  ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0) << DescribeOpenError(comm.LastOpenError());
  EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
  EXPECT_FALSE(FileExists(folder_ + "/LCK..modem"));
  comm.CommCloseKeepLine();
  EXPECT_FALSE(FileExists(lockFile_));
}

TEST_F(LockedLine, ALiveLockRefusesTheOpenNamingItsHolder) {
  const pid_t holder = StartSleeper();
  ASSERT_GT(holder, 0);
  WriteFile(lockFile_, LockFileContent(holder));
  Comm comm(Options());
  EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
  const LineOpenError error = comm.LastOpenError();
  EXPECT_TRUE(error.locked);
  EXPECT_EQ(error.lockHolder, holder);
  const std::string message = DescribeOpenError(error);
  EXPECT_NE(message.find("process " + std::to_string(holder)), std::string::npos) << message;
  EXPECT_NE(message.find(lockFile_), std::string::npos) << message;
  EXPECT_NE(message.find("End that program"), std::string::npos) << message;
  // The holder's lock is left as it was, and the device was not even opened.
  EXPECT_EQ(ReadFile(lockFile_), LockFileContent(holder));
  Reap(holder);
}

// A program of ours killed with SIGKILL while it held the line: the PID it
// had, its lock left behind.
pid_t KilledHolder(const LineOptions& options) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(ready[0]);
    alarm(30);
    Comm comm(options);
    const char opened = comm.CommOpen("COM1:,2400,E,7,1,NONE") == 0 ? 'y' : 'n';
    if (write(ready[1], &opened, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char opened = 0;
  const bool told = read(ready[0], &opened, 1) == 1;
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return told && opened == 'y' ? child : -1;
}

TEST_F(LockedLine, StaleLocksAreRemovedWhateverLeftThem) {
  enum class Left { Padded, Plain, Binary, ByKill };
  struct Case {
    const char* name;
    Left left;
  };
  const Case cases[] = {{"a lock in the usual form", Left::Padded},
                        {"a lock without the padding", Left::Plain},
                        {"a lock in the binary form", Left::Binary},
                        {"a lock left by SIGKILL", Left::ByKill}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.left) {
      case Left::Padded:
        WriteFile(lockFile_, LockFileContent(EndedPid()));
        break;
      case Left::Plain:
        WriteFile(lockFile_, std::to_string(EndedPid()) + "\n");
        break;
      case Left::Binary: {
        const int32_t pid = EndedPid();
        WriteFile(lockFile_, std::string(reinterpret_cast<const char*>(&pid), sizeof pid));
        break;
      }
      case Left::ByKill: {
        const pid_t killed = KilledHolder(Options());
        ASSERT_GT(killed, 0);
        ASSERT_EQ(ReadFile(lockFile_), LockFileContent(killed)) << "SIGKILL leaves the lock";
        break;
      }
    }
    Comm comm(Options());
    ASSERT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0) << DescribeOpenError(comm.LastOpenError());
    EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
    comm.CommCloseKeepLine();
    EXPECT_FALSE(FileExists(lockFile_));
  }
}

// Another program takes the lock of the device and stays: it reports
// whether it had it, and runs until it is killed.
pid_t TakeInAnotherProcess(const std::string& device, const std::string& folder, bool& took) {
  int ready[2];
  took = false;
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    alarm(30);
    UucpLock lock;
    const char taken = lock.Take(device, folder).outcome == UucpLock::Outcome::Taken ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 0;
  took = read(ready[0], &taken, 1) == 1 && taken == 'y';
  close(ready[0]);
  return child;
}

// Two programs find the same stale lock. Between our read of it and our
// removal, the other program removes it and takes the lock with a fresh
// file (the seam runs it there): our removal must take only the stale
// file we read, never that fresh one, and we find the device held.
// Without the seam the two would have to meet by chance.
TEST_F(LockedLine, OnlyTheStaleLockThatWasReadIsRemoved) {
  enum class Meanwhile { TakenByAnother, RemovedByAnother };
  for (Meanwhile meanwhile : {Meanwhile::TakenByAnother, Meanwhile::RemovedByAnother}) {
    SCOPED_TRACE(meanwhile == Meanwhile::TakenByAnother ? "taken by another"
                                                        : "removed by another");
    WriteFile(lockFile_, LockFileContent(EndedPid()));
    pid_t other = 0;
    bool otherTook = false;
    int staleReads = 0;
    UucpLock lock;
    const UucpLock::Result result = lock.Take(device_, folder_, [&] {
      if (++staleReads > 1) return;
      if (meanwhile == Meanwhile::TakenByAnother) {
        other = TakeInAnotherProcess(device_, folder_, otherTook);
      } else {
        unlink(lockFile_.c_str());
      }
    });
    EXPECT_EQ(staleReads, 1);
    if (meanwhile == Meanwhile::TakenByAnother) {
      ASSERT_GT(other, 0);
      EXPECT_TRUE(otherTook);
      EXPECT_EQ(result.outcome, UucpLock::Outcome::Held);
      EXPECT_EQ(result.holder, other);
      EXPECT_EQ(ReadFile(lockFile_), LockFileContent(other)) << "the fresh lock stays";
      EXPECT_FALSE(lock.Holding());
      Reap(other);
      ASSERT_EQ(unlink(lockFile_.c_str()), 0);
    } else {
      EXPECT_EQ(result.outcome, UucpLock::Outcome::Taken);
      EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
      lock.Release();
    }
    // Nothing else of either is left in the folder.
    EXPECT_EQ(rmdir(folder_.c_str()), 0);
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
  }
}

TEST_F(LockedLine, EveryWayOutRemovesTheLock) {
  struct Case {
    const char* name;
    int signal;  // 0: the program calls exit() with the line open
  };
  for (const Case& c : {Case{"exit", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP},
                        Case{"SIGINT", SIGINT}, Case{"SIGSEGV", SIGSEGV}}) {
    SCOPED_TRACE(c.name);
    char opened = 0;
    const pid_t child = test::ForkReporting(
        [this] {
          static Comm* comm = new Comm(Options());  // left open at the end, on purpose
          return comm->CommOpen("COM1:,2400,E,7,1,NONE") == 0 ? 'y' : 'n';
        },
        opened, c.signal == 0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(opened, 'y');
    if (c.signal != 0) {
      ASSERT_TRUE(FileExists(lockFile_));
      ASSERT_EQ(kill(child, c.signal), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(FileExists(lockFile_));
  }
}

TEST_F(LockedLine, WithoutAUsableLockFolderTheLineOpensAsBefore) {
  struct Case {
    const char* name;
    std::string folder;
  };
  WriteFile("a-file", "");
  for (const Case& c : {Case{"missing", Dir() + "/no-such-folder"},
                        Case{"a file, not a folder", Dir() + "/a-file"}}) {
    SCOPED_TRACE(c.name);
    LineOptions options;
    options.lockFolder = c.folder;
    Comm comm(options);
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    comm.CommCloseKeepLine();
  }
  // A folder the user may not write to, opened as an ordinary user (nobody,
  // when the tests run as root, who may write anywhere).
  ASSERT_EQ(chmod(device_.c_str(), 0666), 0);
  ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    Comm comm(Options());
    const bool opened = comm.CommOpen("COM1:,2400,E,7,1,NONE") == 0;
    const bool locked = access(lockFile_.c_str(), F_OK) == 0;
    comm.CommCloseKeepLine();
    _exit(opened ? (locked ? 1 : 0) : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a lock was made, 2: the line did not open";
}

// Links planted at the lock's names are never written through: the file
// they point to stays as it was.
TEST_F(LockedLine, PlantedLinksAreNotFollowed) {
  const std::string target = Dir() + "/target";
  WriteFile(target, "precious\n");
  {
    SCOPED_TRACE("at the lock's name: refused, naming the file");
    ASSERT_EQ(symlink(target.c_str(), lockFile_.c_str()), 0);
    Comm comm(Options());
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
    const std::string message = DescribeOpenError(comm.LastOpenError());
    EXPECT_NE(message.find(lockFile_ + ", which names no process"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(target), "precious\n");
    ASSERT_EQ(unlink(lockFile_.c_str()), 0);
  }
  {
    SCOPED_TRACE("at the name the lock is written under first: replaced, not followed");
    const std::string temporary = folder_ + "/LTMP." + std::to_string(getpid());
    ASSERT_EQ(symlink(target.c_str(), temporary.c_str()), 0);
    Comm comm(Options());
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
    EXPECT_EQ(ReadFile(target), "precious\n");
    comm.CommCloseKeepLine();
    EXPECT_FALSE(FileExists(temporary));
  }
}

TEST_F(LockedLine, ALockThatNamesNoProcessIsLeftAndSaidSo) {
  WriteFile(lockFile_, "garbage\n");
  Comm comm(Options());
  EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), -1);
  const std::string message = DescribeOpenError(comm.LastOpenError());
  EXPECT_NE(message.find(lockFile_ + ", which names no process. If no program uses the line, "
                                     "remove that file"),
            std::string::npos)
      << message;
  EXPECT_EQ(ReadFile(lockFile_), "garbage\n");
}

// What another program may put at the lock's name once we have taken it
// (one that found our lock stale from another PID namespace sharing the
// folder, say): a lock naming its own PID, a lock that begins as ours does
// and says more, a link to a copy of ours.
enum class PutThere { AnotherPid, OursAndMore, LinkToOurs };

const char* Name(PutThere put) {
  switch (put) {
    case PutThere::AnotherPid:
      return "a lock of another PID";
    case PutThere::OursAndMore:
      return "a lock that begins as ours and says more";
    case PutThere::LinkToOurs:
      return "a link to a copy of ours";
  }
  return "";
}

// Another program's lock, for a holder of PID `holder`, put at `lockFile` as
// a lock is put there: whole, by a rename.
void PutInPlace(PutThere put, pid_t holder, const std::string& lockFile, const std::string& dir) {
  const std::string fresh = dir + "/fresh";
  switch (put) {
    case PutThere::AnotherPid:
      WriteFile(fresh, LockFileContent(holder + 1));
      break;
    case PutThere::OursAndMore:
      WriteFile(fresh, LockFileContent(holder) + "kestravo\n");
      break;
    case PutThere::LinkToOurs:
      WriteFile(dir + "/copy", LockFileContent(holder));
      ASSERT_EQ(symlink((dir + "/copy").c_str(), fresh.c_str()), 0);
      break;
  }
  ASSERT_EQ(rename(fresh.c_str(), lockFile.c_str()), 0);
}

// Whether what stands at `lockFile` is still what PutInPlace put there.
void ExpectStillThere(PutThere put, pid_t holder, const std::string& lockFile) {
  struct stat st {};
  ASSERT_EQ(lstat(lockFile.c_str(), &st), 0) << "the other program's lock was removed";
  EXPECT_EQ(S_ISLNK(st.st_mode), put == PutThere::LinkToOurs);
  switch (put) {
    case PutThere::AnotherPid:
      EXPECT_EQ(ReadFile(lockFile), LockFileContent(holder + 1));
      break;
    case PutThere::OursAndMore:
      EXPECT_EQ(ReadFile(lockFile), LockFileContent(holder) + "kestravo\n");
      break;
    case PutThere::LinkToOurs:
      EXPECT_EQ(ReadFile(lockFile), LockFileContent(holder));
      break;
  }
}

// Our lock is removed only while it is ours: once another program's lock
// stands in its place, no way of giving ours up (Release, exit, a signal)
// removes that one, whatever it holds.
TEST_F(LockedLine, ALockPutInOursPlaceStaysHoweverOursIsGivenUp) {
  enum class End { Release, Exit, Signal };
  for (PutThere put : {PutThere::AnotherPid, PutThere::OursAndMore, PutThere::LinkToOurs}) {
    for (End end : {End::Release, End::Exit, End::Signal}) {
      SCOPED_TRACE(std::string(Name(put)) + (end == End::Release ? ", released"
                                             : end == End::Exit  ? ", at exit"
                                                                 : ", at SIGTERM"));
      if (end == End::Release) {
        UucpLock lock;
        ASSERT_EQ(lock.Take(device_, folder_).outcome, UucpLock::Outcome::Taken);
        PutInPlace(put, getpid(), lockFile_, Dir());
        lock.Release();
        EXPECT_FALSE(lock.Holding());
        ExpectStillThere(put, getpid(), lockFile_);
      } else {
        // A holder of its own, which ends at exit or by the signal once the
        // other lock is in place.
        int taken[2];
        int go[2];
        ASSERT_EQ(pipe(taken), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
          close(taken[0]);
          close(go[1]);
          alarm(30);
          static UucpLock* lock = new UucpLock;  // left held at the end, on purpose
          const char took =
              lock->Take(device_, folder_).outcome == UucpLock::Outcome::Taken ? 'y' : 'n';
          if (write(taken[1], &took, 1) != 1) _exit(2);
          char order = 0;
          if (read(go[0], &order, 1) == 1 && order == 'x') std::exit(0);
          for (;;) pause();
        }
        close(taken[1]);
        close(go[0]);
        char took = 0;
        ASSERT_EQ(read(taken[0], &took, 1), 1);
        close(taken[0]);
        ASSERT_EQ(took, 'y');
        PutInPlace(put, holder, lockFile_, Dir());
        if (end == End::Exit) {
          ASSERT_EQ(write(go[1], "x", 1), 1);
        } else {
          ASSERT_EQ(kill(holder, SIGTERM), 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
        close(go[1]);
        EXPECT_TRUE(end == End::Exit ? WIFEXITED(status) : WIFSIGNALED(status));
        ExpectStillThere(put, holder, lockFile_);
      }
      ASSERT_EQ(unlink(lockFile_.c_str()), 0);
      unlink((Dir() + "/copy").c_str());
    }
  }
  // Nothing else of ours is left in the folder.
  EXPECT_EQ(rmdir(folder_.c_str()), 0);
}

// A process forked from the holder (a helper it starts) holds none of its
// locks: however the child ends, the holder's lock stays.
TEST_F(LockedLine, AProcessForkedFromTheHolderLeavesItsLock) {
  UucpLock lock;
  ASSERT_EQ(lock.Take(device_, folder_).outcome, UucpLock::Outcome::Taken);
  for (int signal : {0, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "the child exits" : "the child is ended by SIGTERM");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(30);
      if (signal == 0) std::exit(0);
      raise(signal);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadFile(lockFile_), LockFileContent(getpid()));
  }
  lock.Release();
  EXPECT_FALSE(FileExists(lockFile_));
}

// However many lines the program opened and closed before, the lock of the
// one it holds still goes when a signal ends it.
TEST_F(LockedLine, AfterManyOpensASignalStillRemovesTheLock) {
  test::PtyPair other;
  ASSERT_TRUE(other.Ok());
  other.CloseSlave();
  const std::string otherLock = folder_ + "/" + LockFileName(other.SlaveName());
  char opened = 0;
  const pid_t child = test::ForkReporting(
      [this, &other] {
        char allOpened = 'y';
        static Comm* comm = new Comm(Options());  // the last line held till the signal
        for (int i = 0; i < 8; ++i) {
          if (comm->CommOpen("COM1:,2400,E,7,1,NONE") != 0) allOpened = 'n';
          comm->CommCloseKeepLine();
        }
        setenv("KESTRAVO_COM1", other.SlaveName().c_str(), 1);
        if (comm->CommOpen("COM1:,2400,E,7,1,NONE") != 0) allOpened = 'n';
        return allOpened;
      },
      opened);
  ASSERT_GT(child, 0);
  EXPECT_EQ(opened, 'y');
  EXPECT_TRUE(FileExists(otherLock));
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(FileExists(otherLock));
  EXPECT_FALSE(FileExists(lockFile_));
}

class LockedLineAmongUsers : public LockedLine {
 protected:
  void SetUp() override {
    LockedLine::SetUp();
    ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(device_.c_str(), 0666), 0);
  }

  // What an ordinary user's open of the line says: "opened", or why not.
  std::string OrdinaryUsersOpen() {
    return test::AsOrdinaryUser([this] {
      Comm comm(Options());
      if (comm.CommOpen("COM1:,2400,E,7,1,NONE") != 0)
        return DescribeOpenError(comm.LastOpenError());
      comm.CommCloseKeepLine();
      return std::string("opened");
    });
  }
};

// A lock whose holder runs as another user: the system refuses to let us
// signal it, but it runs, and its lock keeps us off the line.
TEST_F(LockedLineAmongUsers, ALiveLockOfAnotherUserKeepsUsOff) {
  pid_t holder = 0;
  if (geteuid() == 0) {
    holder = StartSleeper();  // root's, as the ordinary user sees it
    ASSERT_GT(holder, 0);
  } else if (kill(1, 0) != 0 && errno == EPERM) {
    holder = 1;
  } else {
    GTEST_SKIP() << "no process of another user to hold the lock";
  }
  WriteFile(lockFile_, LockFileContent(holder));
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  const std::string said = OrdinaryUsersOpen();
  EXPECT_NE(said.find("which process " + std::to_string(holder)), std::string::npos) << said;
  EXPECT_NE(said.find("End that program"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(lockFile_), LockFileContent(holder));
  if (holder != 1) Reap(holder);
}

// In a folder every user shares (sticky, as /var/lock is), a stale lock that
// another user left may not be removed by us: it stays, and the message
// says that its holder has ended and who may remove it.
TEST_F(LockedLineAmongUsers, AStaleLockWeMayNotRemoveIsLeftAndSaidSo) {
  if (geteuid() != 0) GTEST_SKIP() << "a stale lock of another user is made as root";
  const pid_t ended = EndedPid();
  WriteFile(lockFile_, LockFileContent(ended));
  ASSERT_EQ(chmod(lockFile_.c_str(), 0644), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 01777), 0);
  const std::string said = OrdinaryUsersOpen();
  EXPECT_NE(said.find("which process " + std::to_string(ended) +
                      " had locked; it has ended, but its lock file " + lockFile_ +
                      " cannot be removed here: " + std::strerror(EPERM) +
                      ". Remove that file (as its owner)"),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadFile(lockFile_), LockFileContent(ended));
  // Nothing of the ordinary user's is left beside it.
  ASSERT_EQ(unlink(lockFile_.c_str()), 0);
  EXPECT_EQ(rmdir(folder_.c_str()), 0);
}

}  // namespace
}  // namespace kestravo
