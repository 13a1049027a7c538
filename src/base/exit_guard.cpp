#include "base/exit_guard.h"

#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace kestravo {
namespace {

// Signals that end the program.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr size_t kEndingCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// Invariant: a slot is written whole before a handler can see it set, and
// cleared before its holder's state goes away; the one thread never races a
// handler for more than that.
struct GuardState {
  ExitRestore volatile slots[kExitRestoreSlots] = {};
  int registered = 0;
  struct sigaction previous[kEndingCount] = {};
  bool atExitRegistered = false;
};
GuardState guard;

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  RunExitRestores();
  for (size_t i = 0; i < kEndingCount; ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &guard.previous[i], nullptr);
  // Blocked until this handler returns; then the previous action runs.
  raise(sig);
  errno = savedErrno;
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (size_t i = 0; i < kEndingCount; ++i) {
    const int sig = kEndingSignals[i];
    sigaction(sig, nullptr, &guard.previous[i]);
    if (guard.previous[i].sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void RemoveHandlers() {
  for (size_t i = 0; i < kEndingCount; ++i)
    sigaction(kEndingSignals[i], &guard.previous[i], nullptr);
}

}  // namespace

void AddExitRestore(ExitRestore restore) {
  for (int i = 0; i < kExitRestoreSlots; ++i)
    if (guard.slots[i] == restore) return;
  for (int i = 0; i < kExitRestoreSlots; ++i) {
    if (guard.slots[i] != nullptr) continue;
    if (guard.registered++ == 0) InstallHandlers();
    guard.slots[i] = restore;
    if (!guard.atExitRegistered) {
      std::atexit(RunExitRestores);
      guard.atExitRegistered = true;
    }
    return;
  }
}

void RemoveExitRestore(ExitRestore restore) {
  for (int i = 0; i < kExitRestoreSlots; ++i) {
    if (guard.slots[i] != restore) continue;
    guard.slots[i] = nullptr;
    if (--guard.registered == 0) RemoveHandlers();
    return;
  }
}

void RunExitRestores() {
  for (int i = kExitRestoreSlots - 1; i >= 0; --i) {
    const ExitRestore restore = guard.slots[i];
    if (restore != nullptr) restore();
  }
}

}  // namespace kestravo
