// What must be put back however the program ends: the terminal's modes and
// screen, the serial device's settings. Each holder registers one function
// that puts its device back; they run at exit, from Fatal, and from every
// signal that ends the program (termination and crash signals alike), after
// which the signal takes its previous course, so the shell still sees the
// program ended by it.
//
// A restore function must be async-signal-safe and do nothing the second
// time: it may run from a signal handler, and more than once.
#pragma once

namespace kestravo {

using ExitRestore = void (*)();

// Registers `restore`; the first registration installs the signal handlers
// (a signal the program was started to ignore, as under nohup, stays
// ignored) and the one atexit hook. At most kExitRestoreSlots at a time.
inline constexpr int kExitRestoreSlots = 4;
void AddExitRestore(ExitRestore restore);
// Unregisters it; the last one out puts the previous signal actions back.
void RemoveExitRestore(ExitRestore restore);

// Runs every registered restore. Async-signal-safe.
void RunExitRestores();

}  // namespace kestravo
