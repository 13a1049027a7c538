// Code page 437, the PC's character set, as Unicode: every code 0 to 255
// shown as the PC shows it (codes 1 to 31 as their glyphs, not as controls).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo {

extern const std::array<char32_t, 256> kCp437ToUnicode;

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Code page 437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace kestravo
