#include "config/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/fatal.h"
#include "platform/file_io.h"
#include "platform/pc_text.h"

namespace kestravo {
namespace {

constexpr char kEndOfFile = 26;
constexpr std::size_t kLineCount = 7;

// Reads at most maxLines lines. A line ends at a line feed; a carriage return
// just before it, or just before the end of the file, is dropped. Character
// 26 ends the file. False on a read error.
bool ReadLines(int fd, std::size_t maxLines, std::vector<std::string>& lines) {
  std::string current;
  std::array<char, 4096> buffer;
  bool ended = false;
  while (!ended && lines.size() < maxLines) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got && lines.size() < maxLines; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == kEndOfFile) {
        ended = true;
        break;
      }
      if (c == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
        current.clear();
      } else {
        current += c;
      }
    }
  }
  // Text after the last line end is a line too.
  if (!current.empty() && lines.size() < maxLines) {
    if (current.back() == '\r') current.pop_back();
    lines.push_back(std::move(current));
  }
  return true;
}

[[noreturn]] void WriteFailed(int errnoValue) {
  FatalErrno(std::string("Cannot write ") + kConfigFileName, errnoValue);
}

// Removes the half-written temporary file, then ends the program.
[[noreturn]] void WriteFailedRemovingTemp(int errnoValue) {
  ::unlink(kConfigTempName);
  WriteFailed(errnoValue);
}

// The file holds both passwords, so it is created for its owner only and
// never exists with wider access, not even for a moment.
int CreateTemp() {
  constexpr int kFlags = O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC;
  int fd = ::open(kConfigTempName, kFlags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by a write that was cut short; it is ours to replace.
    if (::unlink(kConfigTempName) != 0) WriteFailed(errno);
    fd = ::open(kConfigTempName, kFlags, 0600);
  }
  if (fd < 0) WriteFailed(errno);
  return fd;
}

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
  std::vector<std::string> lines;
  {
    UniqueFd file(::open(kConfigFileName, O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return false;
    if (!ReadLines(file.Get(), kLineCount, lines)) return false;
  }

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

  {
    UniqueFd file(CreateTemp());
    // A umask could have taken the owner's own access away.
    if (::fchmod(file.Get(), 0600) != 0) WriteFailedRemovingTemp(errno);
    if (!WriteAll(file.Get(), text)) WriteFailedRemovingTemp(errno);
    if (::fsync(file.Get()) != 0) WriteFailedRemovingTemp(errno);
    if (file.Close() != 0) WriteFailedRemovingTemp(errno);
  }
  if (::rename(kConfigTempName, kConfigFileName) != 0) WriteFailedRemovingTemp(errno);

  // The rename itself must reach the disk too.
  if (!SyncCurrentDirectory()) WriteFailed(errno);
}

}  // namespace kestravo
