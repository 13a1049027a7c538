// What an ordinary user's program meets: `body` run in a child process as
// nobody, with no supplementary groups, when the tests run as root (who may
// open any device and remove any file); as the tests' own user otherwise.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kestravo::test {

// Runs `body` as the ordinary user and gives the text it returned ("" when
// the child could not become that user or did not finish; "no pipe" or "no
// child" when it could not be started).
template <typename Body>
std::string AsOrdinaryUser(Body body) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return "no child";
  }
  if (child == 0) {
    close(out[0]);
    alarm(30);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    const std::string said = body();
    _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 2);
  }
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

}  // namespace kestravo::test
