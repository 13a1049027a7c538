// The call handed to the user's terminal program: with --then, once the
// dispatch loop has ended with a call up, the command runs in the
// program's place with the line, which stays up throughout.
#pragma once

#include <string>
#include <string_view>

#include "shell/command_line.h"
#include "terminal/terminal.h"

namespace kestravo {

struct CallUp;
struct Program;

// How the shell is to run a command so that it keeps the program's PID.
struct ShellPlan {
  // The script for /bin/sh -c: the command itself, after "exec " when it is
  // one plain command (a shell would otherwise run it as its child).
  std::string script;
  // The program that command starts, to be looked for before the hand-off
  // (so that one not there is told plainly and the line kept as it is);
  // empty when only the shell can tell, as for a name with quotes or
  // expansions, a builtin, or more than one command.
  std::string program;
};
ShellPlan PlanShellCommand(std::string_view command);

// The line the user reads on standard error before the command starts:
// which board answered (or which service is on line), on which line, at
// what speed and frame, and that the line is up.
std::string ConnectedLine(const CallUp& call, const std::string& lineName,
                          const std::string& speed);

// Hands the call over and runs the command in the program's place: what
// the line brought after the connection (and what it holds now) written to
// the terminal once it is back, ConnectedLine on standard error, the
// environment naming the line, the line's lock file given up last. Returns
// only when the command could not be started, after saying so with the
// line still up: the exit status.
int HandOffTheCall(Program& program, TerminalConsole& console, const CommandLine& line);

}  // namespace kestravo
