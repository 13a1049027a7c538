// The terminal's side of the signals, for the console that holds it
// (terminal/terminal): the exit guard's restore gives the terminal back on
// every way out, keyboard input the program has not read thrown away so that
// nothing typed for the program reaches the shell; a job-control stop from
// outside gives it back before the program stops and the continue takes it
// over again; a resize or a continue asks for the whole screen to be drawn
// anew and wakes the one wait through a pipe. Everything the handlers need is
// worked out beforehand, so they call only write, tcflush, tcsetattr and
// sigaction.
#pragma once

#include <termios.h>

namespace kestravo {

// Whether a console holds the terminal (raw, or given back for a stop).
bool TerminalHeld();

// Takes the terminal over: the handlers and the exit restore in place, then
// `raw` set on inFd and the take-over codes written to outFd's side by the
// caller. `saved` is what every way out puts back. Returns 0, or the error
// number when it cannot, the terminal then left as it was.
int HoldTerminal(int inFd, int outFd, const termios& saved, const termios& raw);
// Gives the terminal back as HoldTerminal found it and takes the handlers
// away. Does nothing when it is not held.
void ReleaseTerminal();

// The read end of the pipe through which the handlers wake the one wait;
// -1 when the terminal is not held.
int TerminalWakeFd();
// Empties it, once the wait saw it readable.
void DrainTerminalWake();
// A resize or a continue asked for every cell to be drawn again.
bool RepaintWanted();
// The repaint asked for is under way.
void RepaintTaken();

}  // namespace kestravo
