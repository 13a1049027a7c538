// The program's few rules for text, which is code page 437 held byte for
// byte: upper-casing changes only a to z, trimming removes only blanks.
#pragma once

#include <string>
#include <string_view>

namespace kestravo {

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Blanks removed at both ends.
inline std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace kestravo
