// The simulator's command line: every option is one row of kOptionRows,
// from which the command line is read and the usage written. The manual page
// says what each one does; a test holds the two to each other.
#pragma once

#include <string>
#include <string_view>

#include "starlink_sim/texts.h"

namespace starlink_sim {

struct Options {
  std::string ptyLink;
  std::string device;
  int speed = 2400;
  std::string scenarioFile;
  std::string logFile;
  std::string user = "GUEST";
  std::string password = "PW";
  std::string prompt = std::string(kDefaultPrompt);
  int reopenWaitMs = 3000;
  std::string board;  // the banner of the board that answers; empty: no board is played
};

// One option: its name, the word for its value in the usage, and where the
// value goes, a text or a count (a whole number, not negative). A text may
// be empty only where `mayBeEmpty`.
struct OptionRow {
  std::string_view name;
  std::string_view value;
  std::string Options::*text = nullptr;
  int Options::*count = nullptr;
  bool mayBeEmpty = false;
  bool orNext = false;  // the usage shows it and the next one as alternatives
};

inline constexpr OptionRow kOptionRows[] = {
    {"--pty-link", "PATH", &Options::ptyLink, nullptr, false, true},
    {"--device", "PATH", &Options::device},
    {"--speed", "N", nullptr, &Options::speed},
    {"--scenario", "FILE", &Options::scenarioFile},
    {"--log", "FILE", &Options::logFile},
    // An account or a prompt may be empty; a file's name may not.
    {"--user", "NAME", &Options::user, nullptr, true},
    {"--password", "PW", &Options::password, nullptr, true},
    {"--prompt", "TEXT", &Options::prompt, nullptr, true},
    {"--reopen-wait", "MS", nullptr, &Options::reopenWaitMs},
    {"--board", "BANNER", &Options::board, nullptr, true},
};
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

enum class Parsed { Run, Help, Version, Wrong };

// Reads the command line (each option as "--name VALUE" or "--name=VALUE")
// into `options`. Wrong, with `error` saying what is wrong, for an unknown
// option, a missing or unfit value, --pty-link with --device, or a speed the
// line does not know.
Parsed ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The usage for --help and for a wrong command line.
std::string Usage();

}  // namespace starlink_sim
