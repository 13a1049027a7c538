#include "dialer/service_menu.h"

#include "platform/pc_text.h"

namespace kestravo {
namespace {

constexpr char kEndOfFile = 26;
// Fifty lines of a list are far less; a larger file is read as far as this.
constexpr size_t kReadLimit = 1 << 20;

void AddService(ServiceMenu& menu, std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return;
  if (menu.Count == kMaxServices) {
    ++menu.leftOut;
    return;
  }
  menu.Count = static_cast<int16_t>(menu.Count + 1);
  menu.codes[static_cast<size_t>(menu.Count)] = TrimBlanks(std::string_view(line).substr(0, 2));
  menu.labels[static_cast<size_t>(menu.Count)] = std::move(line);
}

}  // namespace

void ParseServiceMenu(std::string_view text, ServiceMenu& menu) {
  menu = ServiceMenu{};
  const size_t end = text.find(kEndOfFile);
  if (end != std::string_view::npos) text = text.substr(0, end);
  while (!text.empty()) {
    const size_t lineEnd = text.find('\n');
    AddService(menu, std::string(text.substr(0, lineEnd)));
    if (lineEnd == std::string_view::npos) break;
    text.remove_prefix(lineEnd + 1);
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
