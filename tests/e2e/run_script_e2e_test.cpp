// scripts/run.sh as a newcomer first meets it: in a terminal of the size
// most open at, 80 x 24, it says what to do before it builds anything.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/pty_pair.h"

namespace kestravo::test {
namespace {

TEST(RunScript, ATerminalTooSmallIsToldBeforeAnythingIsBuilt) {
  PtyPair terminal(80, 24);
  ASSERT_TRUE(terminal.Ok());
  const int master = terminal.Master();
  const int slave = terminal.Slave();
  const std::string script = std::string(KESTRAVO_SOURCE_DIR) + "/scripts/run.sh";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  terminal.CloseSlave();
  std::string output;
  for (;;) {
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, 20000) <= 0) break;
    char buffer[512];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the script and all it started have closed the slave
    output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("Kestravo needs a terminal of at least 80 x 25; this one is 80 x 24."),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Make the window larger"), std::string::npos) << output;
  EXPECT_EQ(output.find("Built target"), std::string::npos) << "it built before it said so";
}

}  // namespace
}  // namespace kestravo::test
