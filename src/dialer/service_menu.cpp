#include "dialer/service_menu.h"

#include <cstdint>

#include "base/pc_text.h"

namespace kestravo {
namespace {

// Fifty lines of a list are far less; a larger file is read as far as this.
constexpr size_t kReadLimit = 1 << 20;

}  // namespace

void ParseServiceMenu(std::string_view text, ServiceMenu& menu) {
  menu = ServiceMenu{};
  for (std::string& line : TextLines(text, SIZE_MAX)) {
    if (line.empty()) continue;
    if (menu.Count == kMaxServices) {
      ++menu.leftOut;
      continue;
    }
    menu.Count = static_cast<int16_t>(menu.Count + 1);
    menu.codes[static_cast<size_t>(menu.Count)] = TrimBlanks(std::string_view(line).substr(0, 2));
    menu.labels[static_cast<size_t>(menu.Count)] = std::move(line);
  }
}

ReadResult LoadServiceMenu(ServiceMenu& menu) {
  menu = ServiceMenu{};
  std::string bytes;
  const ReadResult read = ReadFileStart(kServiceMenuFile, kReadLimit, bytes);
  if (read.ok()) ParseServiceMenu(bytes, menu);
  return read;
}

}  // namespace kestravo
