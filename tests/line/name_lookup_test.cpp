#include "line/name_lookup.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "support/local_servers.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

// A wait that counts its calls and ends each as told, or passes it on to
// the plain poll.
class CountingWait : public LineWait {
 public:
  Result WaitFor(int fd, short events, int64_t deadlineMs, WaitNotice* notice) override {
    ++calls;
    if (esc) return Result{End::Esc, 0};
    return PlainLineWait().WaitFor(fd, events, deadlineMs, notice);
  }
  int calls = 0;
  bool esc = false;
};

bool NoChildLeft() {
  return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(NameLookup, AnAddressInDigitsIsReadAtOnce) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    CountingWait wait;
    const Lookup lookup = LookUpHost(host, 2000, MonotonicMs() + 1000, wait);
    ASSERT_EQ(lookup.end, LookupEnd::Found);
    ASSERT_EQ(lookup.addresses.size(), 1u);
    EXPECT_EQ(lookup.addresses[0].family, host[0] == ':' ? AF_INET6 : AF_INET);
    EXPECT_EQ(wait.calls, 0);
  }
}

// A name goes to a child, waited on in the wait given; the child is gone
// afterwards whichever way the lookup ended.
TEST(NameLookup, ANameIsLookedUpInAChildWaitedOnInTheWait) {
  CountingWait wait;
  const Lookup lookup = LookUpHost("localhost", 2000, MonotonicMs() + 10000, wait);
  ASSERT_EQ(lookup.end, LookupEnd::Found) << lookup.reason << lookup.error;
  EXPECT_FALSE(lookup.addresses.empty());
  EXPECT_GE(wait.calls, 1);
  EXPECT_TRUE(NoChildLeft());

  CountingWait leaving;
  leaving.esc = true;
  EXPECT_EQ(LookUpHost("localhost", 2000, MonotonicMs() + 10000, leaving).end, LookupEnd::Esc);
  EXPECT_TRUE(NoChildLeft());
}

// The fork is made with every signal blocked; the program's own are as they
// were afterwards, so an ending signal or a resize is still heard.
TEST(NameLookup, TheProgramsSignalsAreAsTheyWereAfterALookup) {
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, SIGUSR1);
  sigset_t before;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &own, &before), 0);
  sigset_t expected;
  sigprocmask(SIG_SETMASK, nullptr, &expected);
  CountingWait wait;
  EXPECT_EQ(LookUpHost("localhost", 2000, MonotonicMs() + 10000, wait).end, LookupEnd::Found);
  sigset_t after;
  sigprocmask(SIG_SETMASK, &before, &after);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGWINCH, SIGCHLD, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(strsignal(sig));
    EXPECT_EQ(sigismember(&after, sig), sigismember(&expected, sig));
  }
}

// Nameservers that never answer, in a private mount namespace of a child
// process (as root): the lookup ends at its deadline, not the resolver's.
TEST(NameLookup, SilentNameserversEndAtTheDeadline) {
  test::TempDir dir("lookup");
  const test::SilentNameservers servers("127.78");
  if (!servers.Ok()) GTEST_SKIP() << servers.Problem();
  const std::string resolv = dir.Path() + "/resolv.conf";
  test::WriteFile(resolv, servers.ResolvConf());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    const int64_t start = MonotonicMs();
    const Lookup lookup = LookUpHost("kestravo-test.invalid", 2000, start + 300, PlainLineWait());
    const int64_t took = MonotonicMs() - start;
    _exit(lookup.end != LookupEnd::TimeUp ? 1 : took > 2000 ? 2 : !NoChildLeft() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace can be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not ended by the deadline, 2: too late, 3: a child left";
}

}  // namespace
}  // namespace kestravo
