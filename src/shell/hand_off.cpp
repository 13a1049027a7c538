#include "shell/hand_off.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/file_io.h"
#include "base/pc_text.h"
#include "base/run_command.h"
#include "line/line_name.h"
#include "screens/program.h"

namespace kestravo {
namespace {

// Words that a shell takes for its own before it looks for a program:
// reserved words and builtins. A command that begins with one is left to
// the shell as it stands.
constexpr std::array<std::string_view, 54> kShellWords = {
    "!",     "{",      "}",      "case",  "do",       "done",    "elif",     "else",  "esac",
    "fi",    "for",    "if",     "in",    "then",     "until",   "while",    ".",     ":",
    "[",     "alias",  "bg",     "break", "cd",       "command", "continue", "echo",  "eval",
    "exec",  "exit",   "export", "false", "fg",       "getopts", "hash",     "jobs",  "kill",
    "local", "printf", "pwd",    "read",  "readonly", "return",  "set",      "shift", "test",
    "times", "trap",   "true",   "type",  "ulimit",   "umask",   "unalias",  "unset", "wait",
};

bool IsShellWord(std::string_view word) {
  return std::find(kShellWords.begin(), kShellWords.end(), word) != kShellWords.end();
}

// Characters of a program's name that mean the same to the shell as they
// stand: no quote, expansion, pattern or operator among them.
bool IsPlainName(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '.' || c == '/' || c == '+' || c == '-' || c == ':' ||
                       c == '@' || c == '%' || c == ',';
    if (!plain) return false;
  }
  return true;
}

// NAME=... at the start of a command sets a variable for it.
bool IsAssignment(std::string_view word) {
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  for (size_t i = 0; i < equals; ++i) {
    const char c = word[i];
    const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                      (i > 0 && c >= '0' && c <= '9');
    if (!name) return false;
  }
  return true;
}

// The command is one simple command: no unquoted operator that joins or
// groups commands. Also gives its first word as written.
bool OneCommand(std::string_view command, std::string& firstWord) {
  enum class Quote { None, Single, Double };
  Quote quote = Quote::None;
  bool escaped = false;
  bool inFirst = false;
  bool firstDone = false;
  char before = '\0';
  for (char c : command) {
    const char previous = before;
    before = c;
    const bool blank = c == ' ' || c == '\t';
    if (!firstDone && quote == Quote::None && !escaped) {
      if (blank) {
        if (inFirst) firstDone = true;
      } else {
        inFirst = true;
      }
    }
    if (inFirst && !firstDone) firstWord += c;
    if (escaped) {
      escaped = false;
      continue;
    }
    if (quote == Quote::Single) {
      if (c == '\'') quote = Quote::None;
      continue;
    }
    if (c == '\\') {
      escaped = true;
      continue;
    }
    if (quote == Quote::Double) {
      if (c == '"') quote = Quote::None;
      continue;
    }
    if (c == '\'') quote = Quote::Single;
    if (c == '"') quote = Quote::Double;
    // An ampersand after < or > joins a redirection (2>&1), not commands.
    const bool redirection = c == '&' && (previous == '<' || previous == '>');
    if ((c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '\n') && !redirection)
      return false;
  }
  return quote == Quote::None && !escaped && !firstWord.empty();
}

// Adds what the line holds now to `text`, up to `most` characters in all.
void TakeWhatIsThere(Comm& comm, std::string& text, size_t most) {
  while (text.size() < most) {
    int16_t status = kCommDone;
    const std::string more = comm.CommReceive(status);
    if (more.empty()) return;
    text += more;
  }
}

// What the line brings until it has been quiet a moment: the rest of what
// the board sent with the connection, which a line on another machine
// loses at its close and a terminal program may throw away as it opens the
// device. Bounded in time and size, so that a line that never stops cannot
// keep the hand-off waiting or fill the memory; a key typed ends it at once.
std::string Drained(Comm& comm, TerminalConsole& console) {
  constexpr size_t kMostDrained = 64 * 1024;
  constexpr int64_t kQuietMs = 100;
  constexpr int64_t kLongestMs = 1000;
  std::string text;
  const int64_t deadline = MonotonicMs() + kLongestMs;
  TakeWhatIsThere(comm, text, kMostDrained);
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    if (text.size() >= kMostDrained || comm.LineGone() || left <= 0) break;
    const size_t before = text.size();
    console.WaitForActivity(static_cast<int>(std::min(kQuietMs, left)));
    TakeWhatIsThere(comm, text, kMostDrained);
    if (text.size() == before) break;
  }
  return text;
}

// The frame the call is on: the network's, or a service's after the switch.
std::string FrameOf(const CallUp& call) {
  return call.eightBits ? "8N1" : "7E1";
}

// A line on standard error that a wrapper can read whole: not broken to the
// terminal's width.
void SayOnOneLine(const std::string& text) {
  std::fflush(stdout);
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

ShellPlan PlanShellCommand(std::string_view command) {
  ShellPlan plan;
  plan.script = std::string(command);
  std::string first;
  if (!OneCommand(command, first)) return plan;
  if (IsShellWord(first) || IsAssignment(first) || first.find_first_of("`<>") != std::string::npos)
    return plan;
  const size_t lead = command.find_first_not_of(" \t");
  plan.script = "exec " + std::string(command.substr(lead));
  if (IsPlainName(first)) plan.program = first;
  return plan;
}

std::string ConnectedLine(const CallUp& call, const std::string& lineName,
                          const std::string& speed) {
  const std::string where = " on " + lineName + " at " + speed + " " + FrameOf(call);
  if (!call.board.empty())
    return "kestravo: " + call.board + " answered" + where + "; the line is up.";
  return "kestravo: the network's service " + call.service + " is on line" + where +
         "; the line is up.";
}

int HandOffTheCall(Program& program, TerminalConsole& console, const CommandLine& line) {
  const CallUp& call = program.call;
  const int16_t portNumber = program.config.ComPort == "COM2:" ? 1 : 0;
  const std::string lineName = line.lineName.empty() ? LineNameText(portNumber) : line.lineName;
  const std::string speed = TrimBlanks(program.config.BaudRate);
  const std::string connected = ConnectedLine(call, lineName, speed);
  const ShellPlan plan = PlanShellCommand(line.command);

  if (!plan.program.empty() && !ProgramFound(plan.program)) {
    // Nothing is handed over: the program ends as without --then.
    program.comm.CommCloseKeepLine();
    console.Restore();
    SayOnOneLine(connected);
    PrintMessage(stderr,
                 "kestravo: the command after --then cannot start: " + plan.program +
                     (plan.program.find('/') == std::string::npos ? " is not found on the PATH."
                                                                  : " is not an executable file.") +
                     " The line is still up: start your terminal program on " + lineName + ".");
    return kExitNotFound;
  }

  const std::string text = call.text + Drained(program.comm, console);
  const int fd = program.comm.CommHandOver();
  console.Restore();
  SayOnOneLine(connected);
  if (!text.empty()) WriteAll(1, text);

  SetVariable("KESTRAVO_LINE", lineName);
  SetVariable("KESTRAVO_SPEED", speed);
  SetVariable("KESTRAVO_FRAME", FrameOf(call));
  if (call.board.empty()) {
    UnsetVariable("KESTRAVO_BBS");
  } else {
    SetVariable("KESTRAVO_BBS", call.board);
  }
  if (fd >= 0) {
    SetVariable("KESTRAVO_LINE_FD", std::to_string(fd));
  } else {
    UnsetVariable("KESTRAVO_LINE_FD");
  }
  const int error = RunInPlace(plan.script, [&program] { program.comm.CommReleaseHandedOver(); });
  PrintMessage(stderr,
               std::string("kestravo: /bin/sh cannot be run for the command after --then: ") +
                   std::strerror(error) + ". The line is still up: start your terminal " +
                   "program on " + lineName + ".");
  return error == ENOENT ? kExitNotFound : kExitCannotRun;
}

}  // namespace kestravo
