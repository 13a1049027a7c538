// STARLINK.MNU through the services menu's reader: any bytes give at most 50
// services, each the text of one non-empty line (no line end left in it),
// its code the line's first two characters with blanks trimmed, and the
// lines beyond the fifty counted; the file read from disk gives the same.

#include <string>
#include <string_view>

#include "base/pc_text.h"
#include "dialer/service_menu.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace kestravo::fuzz {

int CheckServiceMenu(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ServiceMenu menu;
  ParseServiceMenu(text, menu);

  // The lines the menu should hold: the text up to an end-of-file character,
  // cut at line feeds, a carriage return before each dropped, empty ones out.
  std::string_view rest = text.substr(0, text.find('\x1a'));
  int lines = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      ++lines;
      if (lines <= kMaxServices) {
        const std::string& label = menu.labels[static_cast<size_t>(lines)];
        if (!KESTRAVO_CHECK(label == line, "service " + std::to_string(lines) + ": " +
                                               Printable(label) + " for " + Printable(line)))
          return 0;
        const std::string code = TrimBlanks(std::string_view(line).substr(0, 2));
        if (!KESTRAVO_CHECK(menu.codes[static_cast<size_t>(lines)] == code,
                            "the code of service " + std::to_string(lines)))
          return 0;
      }
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const int listed = lines < kMaxServices ? lines : kMaxServices;
  if (!KESTRAVO_CHECK(menu.Count == listed,
                      std::to_string(menu.Count) + " services, not " + std::to_string(listed)))
    return 0;
  if (!KESTRAVO_CHECK(menu.leftOut == lines - listed, "the lines left out")) return 0;
  KESTRAVO_CHECK(menu.labels[0].empty() && menu.codes[0].empty(), "slot 0 is used");
  for (int k = 1; k <= menu.Count; ++k) {
    const std::string& label = menu.labels[static_cast<size_t>(k)];
    if (!KESTRAVO_CHECK(label.find('\n') == std::string::npos && !label.empty(),
                        "a label with a line end, or empty"))
      return 0;
  }

  // Read from the file, as the menu does, it is the same.
  InWorkDir work;
  if (!KESTRAVO_CHECK(work.Entered(), "no work directory")) return 0;
  if (!KESTRAVO_CHECK(PutFile(kServiceMenuFile, text), "cannot write STARLINK.MNU")) return 0;
  ServiceMenu loaded;
  const ReadResult read = LoadServiceMenu(loaded);
  if (!KESTRAVO_CHECK(read.ok(), "STARLINK.MNU could not be read back")) return 0;
  KESTRAVO_CHECK(loaded.Count == menu.Count && loaded.labels == menu.labels &&
                     loaded.codes == menu.codes && loaded.leftOut == menu.leftOut,
                 "the file read gives another menu");
  return 0;
}

}  // namespace kestravo::fuzz
