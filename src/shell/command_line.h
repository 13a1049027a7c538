// The command line as users of serial programs expect it: the options the
// program knows, refused with the usage when it does not know one; an
// argument that names a line; and the exit statuses a wrapper can rely on.
// Pure: the arguments in, what to do out.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestravo {

// The exit statuses. A start-up failure or an error ends through Fatal with
// kExitFailure; a signal as the shell reports it (128 + the signal).
inline constexpr int kExitDone = 0;     // maintenance: a normal end; dial: a call left up
inline constexpr int kExitFailure = 1;  // an error, which the message names
inline constexpr int kExitUsage = 2;    // the command line refused, nothing opened
inline constexpr int kExitNoCall = 3;   // dial: the program ended without a call
// With --then, the command's own status; or, when it cannot be started,
// a shell's: 127 not found, 126 found but not run.
inline constexpr int kExitNotFound = 127;
inline constexpr int kExitCannotRun = 126;

struct CommandLine {
  enum class Action {
    Run,      // the program itself, in the mode the tail gives
    Help,     // the usage on standard output
    Version,  // the version on standard output
    Refuse,   // `error`, then the usage, on standard error: kExitUsage
  };
  Action action = Action::Run;
  std::string error;
  // The arguments as one text, for the mode: blank for the maintenance
  // facility, anything else for the dialer.
  std::string tail;
  // An argument that names a line (a path, tcp:HOST:PORT, rfc2217:HOST:PORT),
  // which whichever port is opened then stands for; empty when none does.
  std::string lineName;
  // --then COMMAND: once a call is up, COMMAND runs in the program's place.
  bool handOff = false;
  std::string command;
};

// Whether an argument names a line rather than only choosing the dialer: a
// path (it holds a slash) or a name beginning "tcp:" or "rfc2217:" (whose
// form the line's own open then checks).
bool NamesALine(std::string_view argument);

// Reads the arguments after the program's name. -h and --help, and
// --version, answer alone, wherever they stand; --then takes the next
// argument (or what follows "--then="); "--" ends the options; any other
// argument that begins with "-" is refused, as is --then without a command
// and a second line.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The usage, for --help and after a refusal.
std::string_view Usage();

}  // namespace kestravo
