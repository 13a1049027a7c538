// A child process that does what a test asks (opens a line, say), tells the
// test how that went, and then stays, holding what it took, until the test
// signals it: the way to see what a signal or an exit leaves behind.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace kestravo::test {

// Forks a child that runs `body` and writes the letter it returns to the
// parent; then the child waits for a signal, or calls exit() (through the
// program's own exit path) when `exitAfter`. The child dumps no core, and an
// alarm ends one that is never signalled instead of leaving it behind.
// Gives the child's pid (-1 when none could be had) once the letter has come,
// and the letter in `reported` (0 when none came).
template <typename Body>
pid_t ForkReporting(Body body, char& reported, bool exitAfter = false) {
  reported = 0;
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return -1;
  }
  if (child == 0) {
    close(ready[0]);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    alarm(30);
    const char letter = body();
    if (write(ready[1], &letter, 1) != 1) _exit(2);
    if (exitAfter) std::exit(0);
    for (;;) pause();
  }
  close(ready[1]);
  if (read(ready[0], &reported, 1) != 1) reported = 0;
  close(ready[0]);
  return child;
}

}  // namespace kestravo::test
