/*
 * Checks the command-line parser against a table of argument lists, and the usage text and manual
 * page against the forms and exit statuses they must name. What a table row is held to depends on
 * its action: a run has its tail, line name and hand-off compared, a refusal only needs some error
 * text, and help and version stop at the action. The wording of refusals has a test of its own.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace kestravo {
namespace {

using Action = CommandLine::Action;

CommandLine Parse(const std::vector<std::string_view>& arguments) {
  return ParseCommandLine(arguments);
}

// Brackets keep the argument boundaries visible in a failure: {"--then", "  "} shows as [--then][
// ], and an empty list as nothing.
std::string Shown(const std::vector<std::string_view>& arguments) {
  std::string shown;
  for (std::string_view a : arguments) shown += "[" + std::string(a) + "]";
  return shown;
}

TEST(CommandLine, WhatEachCommandLineDoes) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    // The arguments joined by single blanks, options and line name included: {"dial",
    // "/dev/ttyS1"} gives "dial /dev/ttyS1".
    std::string tail;
    // The one argument taken as a line; empty when none reads as one, as with plain "dial".
    std::string lineName;
    bool handOff;
    // What --then carries, whether as the next argument or after "=", with its inner quotes and $
    // kept as written.
    std::string command;
  };
  const std::vector<Case> cases = {
      {{}, Action::Run, "", "", false, ""},
      {{"dial"}, Action::Run, "dial", "", false, ""},
      // Blanks alone are still the maintenance facility's tail.
      {{" "}, Action::Run, " ", "", false, ""},
      {{"/dev/ttyUSB0"}, Action::Run, "/dev/ttyUSB0", "/dev/ttyUSB0", false, ""},
      {{"./line"}, Action::Run, "./line", "./line", false, ""},
      {{"tcp:modem:3000"}, Action::Run, "tcp:modem:3000", "tcp:modem:3000", false, ""},
      {{"rfc2217:[::1]:3000"}, Action::Run, "rfc2217:[::1]:3000", "rfc2217:[::1]:3000", false, ""},
      // A name the line refuses later, when it is opened, with its message.
      {{"tcp:"}, Action::Run, "tcp:", "tcp:", false, ""},
      {{"dial", "/dev/ttyS1"}, Action::Run, "dial /dev/ttyS1", "/dev/ttyS1", false, ""},
      {{"--then", "picocom \"$KESTRAVO_LINE\""},
       Action::Run,
       "--then picocom \"$KESTRAVO_LINE\"",
       "",
       true,
       "picocom \"$KESTRAVO_LINE\""},
      {{"--then=minicom -o", "/dev/ttyUSB0"},
       Action::Run,
       "--then=minicom -o /dev/ttyUSB0",
       "/dev/ttyUSB0",
       true,
       "minicom -o"},
      // After "--" nothing is an option: a device whose name begins with -.
      {{"--", "-odd/device"}, Action::Run, "-- -odd/device", "-odd/device", false, ""},
      {{"--help"}, Action::Help, "", "", false, ""},
      {{"-h"}, Action::Help, "", "", false, ""},
      {{"dial", "--help"}, Action::Help, "", "", false, ""},
      {{"--version"}, Action::Version, "", "", false, ""},
      {{"--bogus"}, Action::Refuse, "", "", false, ""},
      {{"-v"}, Action::Refuse, "", "", false, ""},
      {{"--verison"}, Action::Refuse, "", "", false, ""},
      {{"-"}, Action::Refuse, "", "", false, ""},
      {{"dial", "--bogus"}, Action::Refuse, "", "", false, ""},
      {{"--then"}, Action::Refuse, "", "", false, ""},
      {{"--then", "  "}, Action::Refuse, "", "", false, ""},
      {{"--then="}, Action::Refuse, "", "", false, ""},
      {{"--then", "a", "--then", "b"}, Action::Refuse, "", "", false, ""},
      {{"/dev/ttyS0", "/dev/ttyS1"}, Action::Refuse, "", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.arguments));
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Refuse) {
      EXPECT_FALSE(line.error.empty());
      continue;
    }
    if (c.action != Action::Run) continue;
    EXPECT_EQ(line.tail, c.tail);
    EXPECT_EQ(line.lineName, c.lineName);
    EXPECT_EQ(line.handOff, c.handOff);
    EXPECT_EQ(line.command, c.command);
  }
}

TEST(CommandLine, ARefusalNamesWhatIsWrong) {
  EXPECT_EQ(Parse({"--bogus"}).error, "unknown option \"--bogus\"");
  EXPECT_EQ(Parse({"--then"}).error, "--then needs a command");
  // Two lines at once must both be named, in the order given; only this fragment is held, so the
  // words around it may change.
  EXPECT_NE(Parse({"/dev/a", "/dev/b"}).error.find("/dev/a and /dev/b"), std::string::npos);
}

TEST(CommandLine, TheUsageShowsEveryFormAndTheExitStatuses) {
  const std::string usage(Usage());
  for (const char* part : {"kestravo LINE", "tcp:HOST:PORT", "rfc2217:HOST:PORT", "--then COMMAND",
                           "KESTRAVO_LINE", "KESTRAVO_SPEED", "KESTRAVO_FRAME", "KESTRAVO_BBS",
                           "KESTRAVO_LINE_FD", "Exit status", "--version"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(usage.find(part), std::string::npos);
  }
  // Every line fits an 80-column terminal.
  size_t start = 0;
  while (start < usage.size()) {
    const size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

// The manual page's EXIT STATUS gives every status the program ends with,
// and the usage names them too.
TEST(CommandLine, TheManualPageAndTheUsageGiveEveryExitStatus) {
  const std::string page = test::ReadFile(std::string(KESTRAVO_SOURCE_DIR) + "/man/kestravo.1");
  const size_t section = page.find(".SH EXIT STATUS\n");
  // ASSERT, because substr below throws std::out_of_range when the section starts at npos.
  ASSERT_NE(section, std::string::npos);
  // The search for the next heading starts one past this one so as not to find it again. When this
  // is the page's last section, find gives npos, the length comes out larger than what is left,
  // and substr stops at the end of the page.
  const std::string statuses = page.substr(section, page.find(".SH ", section + 1) - section);
  const std::string usage(Usage());
  for (int status : {kExitDone, kExitFailure, kExitUsage, kExitNoCall}) {
    SCOPED_TRACE(status);
    // The newline ends the number: without it a status of 1 would be satisfied by a line such as
    // ".B 127".
    EXPECT_NE(statuses.find(".B " + std::to_string(status) + "\n"), std::string::npos) << statuses;
    EXPECT_NE(usage.find(std::to_string(status)), std::string::npos);
  }
  // These two may stand anywhere in the section, not only on a .B line of their own, and the usage
  // is not searched for them.
  for (int status : {kExitNotFound, kExitCannotRun})
    EXPECT_NE(statuses.find(std::to_string(status)), std::string::npos) << status;
}

}  // namespace
}  // namespace kestravo
