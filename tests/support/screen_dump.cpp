#include "support/screen_dump.h"

#include "platform/cp437.h"

namespace kestravo::test {

std::string ScreenRows(const TextScreen& screen, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    out += Cp437ToUtf8(screen.RowText(r));
    if (r != last) out += '\n';
  }
  return out;
}

std::string ScreenText(const TextScreen& screen) { return ScreenRows(screen, 1, kScreenRows); }

std::string AttrRows(const TextScreen& screen, const std::map<uint8_t, char>& legend, int first,
                     int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      auto it = legend.find(screen.AttrAt(r, c));
      out += it == legend.end() ? '?' : it->second;
    }
    if (r != last) out += '\n';
  }
  return out;
}

std::string AttrMap(const TextScreen& screen, const std::map<uint8_t, char>& legend) {
  return AttrRows(screen, legend, 1, kScreenRows);
}

}  // namespace kestravo::test
