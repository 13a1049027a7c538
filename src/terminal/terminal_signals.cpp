#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/exit_guard.h"
#include "terminal/ansi_renderer.h"

namespace kestravo {
namespace {

// The least the signal handlers need to give the terminal back and take it
// over again: everything is worked out by HoldTerminal.
struct RestoreState {
  volatile sig_atomic_t active = 0;     // in raw mode on the alternate screen
  volatile sig_atomic_t suspended = 0;  // given back for a job-control stop
  volatile sig_atomic_t repaint = 0;    // resized or continued: draw everything again
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  termios raw{};
  char restoreBytes[64] = {};
  size_t restoreLength = 0;
  char enterBytes[32] = {};
  size_t enterLength = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  struct sigaction previousWinch = {};
  struct sigaction previousStop = {};
  struct sigaction previousContinue = {};
  bool stopHandled = false;
};
RestoreState restoreState;
static_assert(kTerminalRestore.size() <= sizeof(RestoreState::restoreBytes));
static_assert(kTerminalEnter.size() <= sizeof(RestoreState::enterBytes));

// Async-signal-safe.
void WriteBytes(const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(restoreState.outFd, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal is gone; nothing more can be done for it
    }
  }
}

// Async-signal-safe.
void Wake() {
  if (restoreState.wakeWrite < 0) return;
  const ssize_t ignored = write(restoreState.wakeWrite, "w", 1);
  (void)ignored;  // a full pipe already holds a wake-up
}

// Async-signal-safe; registered with the exit guard. What was typed and not
// read was typed for the program (a paste for the line, say): the shell
// that gets the terminal back must not run it.
void RestoreTerminalNow() {
  if (restoreState.active == 0) return;
  restoreState.active = 0;
  WriteBytes(restoreState.restoreBytes, restoreState.restoreLength);
  tcflush(restoreState.inFd, TCIFLUSH);
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.saved);
}

// Async-signal-safe: raw keyboard and the alternate screen again, and the
// whole screen drawn anew at the next chance, since the shell has written
// over it meanwhile.
void TakeOverNow() {
  tcsetattr(restoreState.inFd, TCSANOW, &restoreState.raw);
  WriteBytes(restoreState.enterBytes, restoreState.enterLength);
  restoreState.active = 1;
  restoreState.suspended = 0;
  restoreState.repaint = 1;
  Wake();
}

void OnStop(int);

void CatchStop() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
}

// A job-control stop from outside (in raw mode Ctrl-Z is a key): the shell
// gets its terminal back before the program stops.
void OnStop(int) {
  const int savedErrno = errno;
  if (restoreState.active != 0) {
    RestoreTerminalNow();
    restoreState.suspended = 1;
  }
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t stopOnly;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
  raise(SIGTSTP);
  // Continued: OnContinue has taken the terminal over again. Where the stop
  // was not allowed (a process group the shell no longer watches) no
  // SIGCONT came, and the program goes on at once.
  if (restoreState.suspended != 0) TakeOverNow();
  CatchStop();
  errno = savedErrno;
}

// Also after a stop that could not be caught (SIGSTOP): whatever the shell
// wrote meanwhile is painted over.
void OnContinue(int) {
  const int savedErrno = errno;
  if (restoreState.active != 0 || restoreState.suspended != 0) TakeOverNow();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  restoreState.repaint = 1;
  Wake();
  errno = savedErrno;
}

void InstallHandlers() {
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &restoreState.previousWinch);

  struct sigaction resume {};
  sigemptyset(&resume.sa_mask);
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, &restoreState.previousContinue);

  sigaction(SIGTSTP, nullptr, &restoreState.previousStop);
  // A program started with stops ignored is not to be stopped.
  restoreState.stopHandled = restoreState.previousStop.sa_handler != SIG_IGN;
  if (restoreState.stopHandled) CatchStop();
}

void RemoveHandlers() {
  sigaction(SIGWINCH, &restoreState.previousWinch, nullptr);
  sigaction(SIGCONT, &restoreState.previousContinue, nullptr);
  if (restoreState.stopHandled) sigaction(SIGTSTP, &restoreState.previousStop, nullptr);
}

void CloseWakePipe() {
  if (restoreState.wakeRead >= 0) close(restoreState.wakeRead);
  if (restoreState.wakeWrite >= 0) close(restoreState.wakeWrite);
  restoreState.wakeRead = restoreState.wakeWrite = -1;
}

}  // namespace

bool TerminalHeld() {
  return restoreState.active != 0 || restoreState.suspended != 0;
}

int HoldTerminal(int inFd, int outFd, const termios& saved, const termios& raw) {
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return errno;
  restoreState.inFd = inFd;
  restoreState.outFd = outFd;
  restoreState.saved = saved;
  restoreState.raw = raw;
  restoreState.restoreLength = kTerminalRestore.size();
  std::memcpy(restoreState.restoreBytes, kTerminalRestore.data(), kTerminalRestore.size());
  restoreState.enterLength = kTerminalEnter.size();
  std::memcpy(restoreState.enterBytes, kTerminalEnter.data(), kTerminalEnter.size());
  restoreState.wakeRead = wake[0];
  restoreState.wakeWrite = wake[1];
  restoreState.repaint = 0;
  restoreState.suspended = 0;
  // From here on every way out of the program puts the terminal back, and a
  // fatal message is printed after the terminal is back on its main screen.
  AddExitRestore(RestoreTerminalNow);
  InstallHandlers();
  if (tcsetattr(inFd, TCSANOW, &restoreState.raw) != 0) {
    const int err = errno;
    RemoveHandlers();
    RemoveExitRestore(RestoreTerminalNow);
    CloseWakePipe();
    return err;
  }
  restoreState.active = 1;
  return 0;
}

void ReleaseTerminal() {
  if (restoreState.wakeRead < 0) return;
  RestoreTerminalNow();
  restoreState.suspended = 0;
  RemoveHandlers();
  RemoveExitRestore(RestoreTerminalNow);
  CloseWakePipe();
}

int TerminalWakeFd() {
  return restoreState.wakeRead;
}

void DrainTerminalWake() {
  char drain[64];
  while (read(restoreState.wakeRead, drain, sizeof drain) > 0) {
  }
}

bool RepaintWanted() {
  return restoreState.repaint != 0;
}

void RepaintTaken() {
  restoreState.repaint = 0;
}

}  // namespace kestravo
