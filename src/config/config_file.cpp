#include "config/config_file.h"

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/file_io.h"
#include "base/pc_text.h"

namespace kestravo {
namespace {

constexpr std::size_t kLineCount = 7;

// A configuration is seven short lines; this much is read of a file, and a
// longer one is read as far as that.
constexpr std::size_t kReadLimit = 16 << 20;

}  // namespace

std::string LoginPrefixFor(std::string_view controlCode) {
  const std::string code = UpperCase(controlCode);
  if (code == "X") return "\x18\x12";
  if (code == "V") return "\x16";
  if (code == "I") return "\x09";
  if (code == "IV" || code == "VI") return "\x09\x16";
  return {};
}

bool ReadConfiguration(ConfigValues& values, std::string& LoginPrefix) {
  std::string bytes;
  const ReadResult read = ReadFileStart(kConfigFileName, kReadLimit, bytes);
  // The form would replace what stands there, so it is not offered.
  if (read.step == ReadStep::NotRegular) Fatal(NotRegularFileMessage(kConfigFileName, read));
  if (!read.ok()) return false;
  const std::vector<std::string> lines = TextLines(bytes, kLineCount);

  if (lines.empty()) return false;
  values.ComPort = UpperCase(TrimBlanks(lines[0]));
  if (values.ComPort == "COM1" || values.ComPort == "COM1:") {
    values.ComPort = "COM1:";
  } else if (values.ComPort == "COM2" || values.ComPort == "COM2:") {
    values.ComPort = "COM2:";
  } else {
    return false;
  }

  if (lines.size() < 2) return false;
  values.BaudRate = TrimBlanks(lines[1]);
  const std::string& baud = values.BaudRate;
  if (baud != "300" && baud != "1200" && baud != "2400" && baud != "4800" && baud != "9600")
    return false;

  if (lines.size() < 3) return false;
  values.StarlinkUser = lines[2];
  if (lines.size() < 4) return false;
  values.StarlinkPassword = lines[3];

  if (lines.size() > 4) values.ControlCode = lines[4];
  if (lines.size() > 5) values.GalaxyUser = lines[5];
  if (lines.size() > 6) values.GalaxyPassword = lines[6];

  values.ControlCode = UpperCase(values.ControlCode);
  LoginPrefix = LoginPrefixFor(values.ControlCode);
  return true;
}

void WriteConfiguration(const ConfigValues& values) {
  std::string text;
  for (const std::string* value :
       {&values.ComPort, &values.BaudRate, &values.StarlinkUser, &values.StarlinkPassword,
        &values.ControlCode, &values.GalaxyUser, &values.GalaxyPassword}) {
    text += *value;
    text += "\r\n";
  }

  // The file holds both passwords, so it is for its owner only, and never
  // exists with wider access, not even for a moment.
  const FileModes secret{0600, false, 0600};
  const ReplaceResult result = ReplaceFile(kConfigFileName, kConfigTempName, text, secret);
  if (result.step == ReplaceStep::ResolveLink)
    FatalErrno(std::string("Cannot write ") + kConfigFileName + ": the link cannot be followed",
               result.error);
  if (!result.ok()) FatalErrno(std::string("Cannot write ") + kConfigFileName, result.error);
}

}  // namespace kestravo
