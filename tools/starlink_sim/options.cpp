/*
 * Turns the command line into Options and writes the usage, both from the rows of kOptionRows.
 * ParseOptions stores each value through its row's member pointer and checks the options against
 * each other once all are read. It stops at the first problem, so the options may then be half
 * filled.
 */
#include "starlink_sim/options.h"

#include <charconv>

#include "starlink_sim/line.h"

namespace starlink_sim {
namespace {

constexpr size_t kUsageWidth = 80;

bool ParseCount(std::string_view text, int& value) {
  // The whole text must be the number: "12x" leaves end short of the text's end, and a number too
  // big for an int sets problem. A negative one is written to value before it is refused.
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size() && value >= 0;
}

const OptionRow* RowNamed(std::string_view name) {
  for (const OptionRow& row : kOptionRows)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

Parsed ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    bool hasValue = false;
    // Only the first equals sign splits, so "--prompt=a=b" gives the value "a=b". hasValue keeps
    // "--user=", an empty value, apart from "--user", which takes the next argument.
    if (const size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasValue = true;
    }
    if (name == kHelpOption) return Parsed::Help;
    if (name == kVersionOption) return Parsed::Version;
    const OptionRow* row = RowNamed(name);
    if (row == nullptr) {
      error = "unknown option \"" + name + "\"";
      return Parsed::Wrong;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return Parsed::Wrong;
      }
      value = argv[++i];
    }
    if (row->text != nullptr) {
      if (value.empty() && !row->mayBeEmpty) {
        error = name + " needs a value that is not empty";
        return Parsed::Wrong;
      }
      options.*row->text = value;
    } else if (!ParseCount(value, options.*row->count)) {
      error = name + " takes a whole number, not \"" + value + "\"";
      return Parsed::Wrong;
    }
  }
  if (!options.ptyLink.empty() && !options.device.empty()) {
    error =
        "--pty-link and --device cannot go together: the line is either a new "
        "pseudo-terminal or the device";
    return Parsed::Wrong;
  }
  if (SpeedFor(options.speed) == B0) {
    error = "--speed " + std::to_string(options.speed) +
            " is no rate the line knows; use one such as 1200, 2400 or 9600";
    return Parsed::Wrong;
  }
  return Parsed::Run;
}

std::string Usage() {
  const std::string start = "usage: starlink_sim";
  std::string usage = start;
  size_t lineStart = 0;
  const auto add = [&](const std::string& piece) {
    // A piece is never split. The start takes 19 columns, the first piece 1 + 33 and "[--speed N]"
    // 1 + 11, which makes 65; "[--scenario FILE]" would reach 83 and so opens a new line.
    if (usage.size() - lineStart + 1 + piece.size() > kUsageWidth) {
      usage += "\n";
      lineStart = usage.size();
      usage += std::string(start.size(), ' ');
    }
    usage += " " + piece;
  };
  std::string alternatives;
  for (const OptionRow& row : kOptionRows) {
    alternatives +=
        (alternatives.empty() ? "" : " | ") + std::string(row.name) + " " + std::string(row.value);
    // The text stays in alternatives to share brackets with the next row, so the table's last row
    // must not set orNext.
    if (row.orNext) continue;
    add("[" + alternatives + "]");
    alternatives.clear();
  }
  add("[" + std::string(kHelpOption) + "]");
  add("[" + std::string(kVersionOption) + "]");
  return usage +
         "\n"
         "Plays the Starlink network on a pseudo-terminal (or a serial device) for the\n"
         "dialer. The manual page starlink_sim(1) describes the options, the dialogue,\n"
         "the scenario file and the log.\n";
}

}  // namespace starlink_sim
