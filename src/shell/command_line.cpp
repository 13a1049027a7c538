/*
 * Turns the arguments after the program's name into one CommandLine value that main acts on before
 * it sets up a terminal or a line. ParseCommandLine goes over them twice: first for help and
 * version, then in order to build the tail, the line name and the --then command. A refusal leaves
 * at once through Refused, and NamesALine decides which plain arguments become the line name.
 */
#include "shell/command_line.h"

namespace kestravo {
namespace {

constexpr std::string_view kUsage =
    "Usage: kestravo               the maintenance facility: edit the directory and\n"
    "                              set the configuration\n"
    "       kestravo dial          the dial menu: mark boards and dial them through\n"
    "                              the Starlink network's outdial ports (any\n"
    "                              argument that is no option does the same)\n"
    "       kestravo LINE          the dial menu on LINE, which the configured port\n"
    "                              then stands for: a device (/dev/ttyUSB0),\n"
    "                              tcp:HOST:PORT (raw TCP, such as ser2net's) or\n"
    "                              rfc2217:HOST:PORT (Telnet, serial-port control)\n"
    "       kestravo --then COMMAND [LINE]\n"
    "                              dial; once a call is up, run COMMAND by /bin/sh\n"
    "                              in kestravo's place with the line handed over\n"
    "       kestravo -h | --help | --version\n"
    "\n"
    "With --then the line goes to COMMAND up, and its environment names it:\n"
    "KESTRAVO_LINE (the device or the network name), KESTRAVO_SPEED (2400),\n"
    "KESTRAVO_FRAME (7E1, or 8N1 after a network service), KESTRAVO_BBS (the board\n"
    "that answered) and, for a device, KESTRAVO_LINE_FD (a descriptor kept open on\n"
    "it). For example:\n"
    "  kestravo --then 'picocom -q --noreset -b \"$KESTRAVO_SPEED\" \"$KESTRAVO_LINE\"'\n"
    "\n"
    "Files, in the current directory: KESTRAVO.MNU (the look of the lists,\n"
    "required), KESTRAVO.DAT (the directory), KESTRAVO.CFG (the configuration,\n"
    "owner only), STARLINK.MNU (the network's services).\n"
    "\n"
    "Environment: KESTRAVO_COM1 and KESTRAVO_COM2 name the lines COM1: and COM2:\n"
    "stand for (default /dev/ttyS0 and /dev/ttyS1), in the same forms as LINE.\n"
    "\n"
    "Exit status: 0 when the dialer ends with a call up, and for a normal end of the\n"
    "maintenance facility; 3 when the dialer ends without a call; 1 for an error,\n"
    "which the message names; 2 for a command line refused. With --then, COMMAND's\n"
    "own (127 when it is not found).\n"
    "\n"
    "The terminal must be at least 80 x 25. The manual: man kestravo.\n";

// Also gives the length used to cut the command out of "--then=COMMAND", so the two spellings must
// keep the same stem.
constexpr std::string_view kThen = "--then";

// Starts from a fresh CommandLine, so a tail, line name or command gathered before the refusal
// does not reach the caller.
CommandLine Refused(std::string error) {
  CommandLine refused;
  refused.action = CommandLine::Action::Refuse;
  refused.error = std::move(error);
  return refused;
}

}  // namespace

// "/dev/ttyUSB0" and "./modem" name lines by their slash; a bare "ttyUSB0" does not and merely
// selects the dialer.
bool NamesALine(std::string_view argument) {
  return argument.find('/') != std::string_view::npos || argument.starts_with("tcp:") ||
         argument.starts_with("rfc2217:");
}

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine line;
  // Help and the version answer whatever else stands beside them, and
  // touch nothing.
  for (std::string_view argument : arguments) {
    // What follows "--" is no option, so "-- --help" does not ask for help.
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") {
      line.action = CommandLine::Action::Help;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    }
  }
  bool options = true;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Every argument read goes into the tail, options included: "--then" and "picocom" give
    // "--then picocom", which is not blank and so means the dialer.
    if (i > 0) line.tail += ' ';
    line.tail += argument;
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && (argument == kThen || argument.starts_with("--then="))) {
      std::string_view command;
      if (argument == kThen) {
        // Tested before the index moves on, since --then as the last argument has nothing after it
        // to read.
        if (i + 1 >= arguments.size()) return Refused("--then needs a command");
        command = arguments[++i];
        line.tail += ' ';
        line.tail += command;
      } else {
        // Skips the six characters of "--then" and the equals sign: "--then=picocom" leaves
        // "picocom". The prefix test ensures at least seven characters, so substr cannot throw; a
        // bare "--then=" gives an empty command, refused below.
        command = argument.substr(kThen.size() + 1);
      }
      if (command.find_first_not_of(" \t") == std::string_view::npos)
        return Refused("--then needs a command");
      // handOff doubles as the mark that --then was already seen.
      if (line.handOff) return Refused("--then is given twice");
      line.handOff = true;
      line.command = std::string(command);
      continue;
    }
    // A lone "-" is refused too; after "--" such an argument passes on to the line test.
    if (options && argument.starts_with("-"))
      return Refused("unknown option \"" + std::string(argument) + "\"");
    if (!NamesALine(argument)) continue;
    // The names are not compared, so giving the same line twice is refused as well.
    if (!line.lineName.empty())
      return Refused("two lines are named, " + line.lineName + " and " + std::string(argument) +
                     "; name one");
    line.lineName = std::string(argument);
  }
  return line;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view Usage() {
  return kUsage;
}

}  // namespace kestravo
