// KESTRAVO.CFG: any bytes read; what is accepted, written back and read
// again, gives the same values. And the other way round: any seven values
// written and read back come back as the reader treats them (port and speed
// trimmed, the port upper-cased and given its colon, the control code
// upper-cased, the rest as written) whenever the file can hold them, which
// is when none holds a line feed or an end-of-file character (26). The
// values are the input cut at its NUL bytes.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/pc_text.h"
#include "config/config_file.h"
#include "config/config_values.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace kestravo::fuzz {
namespace {

using Field = std::string ConfigValues::*;
constexpr std::array<std::pair<const char*, Field>, 7> kFields = {{
    {"ComPort", &ConfigValues::ComPort},
    {"BaudRate", &ConfigValues::BaudRate},
    {"StarlinkUser", &ConfigValues::StarlinkUser},
    {"StarlinkPassword", &ConfigValues::StarlinkPassword},
    {"ControlCode", &ConfigValues::ControlCode},
    {"GalaxyUser", &ConfigValues::GalaxyUser},
    {"GalaxyPassword", &ConfigValues::GalaxyPassword},
}};

bool SameValues(const ConfigValues& a, const ConfigValues& b, std::string& difference) {
  for (const auto& [name, field] : kFields) {
    if (a.*field != b.*field) {
      difference = std::string(name) + " " + Printable(a.*field) + " then " + Printable(b.*field);
      return false;
    }
  }
  return true;
}

bool IsSpeed(const std::string& text) {
  return text == "300" || text == "1200" || text == "2400" || text == "4800" || text == "9600";
}

void CheckReadWriteRead(std::string_view file) {
  if (!KESTRAVO_CHECK(PutFile(kConfigFileName, file), "cannot write KESTRAVO.CFG")) return;
  ConfigValues first;
  std::string firstPrefix;
  if (!ReadConfiguration(first, firstPrefix)) return;

  KESTRAVO_CHECK(first.ComPort == "COM1:" || first.ComPort == "COM2:", Printable(first.ComPort));
  KESTRAVO_CHECK(IsSpeed(first.BaudRate), Printable(first.BaudRate));
  KESTRAVO_CHECK(first.ControlCode == UpperCase(first.ControlCode), Printable(first.ControlCode));
  KESTRAVO_CHECK(firstPrefix == LoginPrefixFor(first.ControlCode), Printable(firstPrefix));
  for (const auto& [name, field] : kFields) {
    const std::string& value = first.*field;
    KESTRAVO_CHECK(value.find_first_of("\n\x1a") == std::string::npos,
                   std::string(name) + " " + Printable(value));
  }

  WriteConfiguration(first);
  ConfigValues second;
  std::string secondPrefix;
  if (!KESTRAVO_CHECK(ReadConfiguration(second, secondPrefix),
                      "a written file is refused: " + Printable(GetFile(kConfigFileName))))
    return;
  std::string difference;
  KESTRAVO_CHECK(SameValues(first, second, difference), difference);
  KESTRAVO_CHECK(secondPrefix == firstPrefix, Printable(secondPrefix));
}

void CheckWriteRead(std::string_view input) {
  ConfigValues written;
  for (const auto& [name, field] : kFields) {
    const size_t nul = input.find('\0');
    written.*field = std::string(input.substr(0, nul));
    input.remove_prefix(nul == std::string_view::npos ? input.size() : nul + 1);
  }
  for (const auto& [name, field] : kFields)
    if ((written.*field).find_first_of("\n\x1a") != std::string::npos) return;

  ConfigValues expected = written;
  expected.ComPort = UpperCase(TrimBlanks(written.ComPort));
  if (expected.ComPort == "COM1" || expected.ComPort == "COM2") expected.ComPort += ':';
  expected.BaudRate = TrimBlanks(written.BaudRate);
  expected.ControlCode = UpperCase(written.ControlCode);
  const bool portAccepted = expected.ComPort == "COM1:" || expected.ComPort == "COM2:";
  const bool accepted = portAccepted && IsSpeed(expected.BaudRate);

  WriteConfiguration(written);
  ConfigValues read;
  std::string prefix = "unset";
  if (!KESTRAVO_CHECK(
          ReadConfiguration(read, prefix) == accepted,
          std::string(accepted ? "refused " : "accepted ") + Printable(GetFile(kConfigFileName))))
    return;
  if (accepted) {
    std::string difference;
    KESTRAVO_CHECK(SameValues(expected, read, difference), difference);
    KESTRAVO_CHECK(prefix == LoginPrefixFor(written.ControlCode), Printable(prefix));
    return;
  }
  // A refused file keeps what was read up to the refusal, and the prefix.
  KESTRAVO_CHECK(read.ComPort == expected.ComPort, Printable(read.ComPort));
  if (portAccepted) KESTRAVO_CHECK(read.BaudRate == expected.BaudRate, Printable(read.BaudRate));
  KESTRAVO_CHECK(prefix == "unset", Printable(prefix));
}

}  // namespace

int CheckConfigFile(const uint8_t* data, size_t size) {
  const InWorkDir work;
  if (!KESTRAVO_CHECK(work.Entered(), "no private directory under TMPDIR")) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckReadWriteRead(input);
  CheckWriteRead(input);
  return 0;
}

}  // namespace kestravo::fuzz
