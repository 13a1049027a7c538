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

// Each code shown as the nearest printable ASCII character, for a terminal
// whose locale is not UTF-8: frames become + - |, shades and blocks #,
// accented letters the plain letter, the glyphs of codes 1 to 31 and 127 a
// look-alike (arrows ^ v > <). Never a control character.
extern const std::array<char, 256> kCp437ToAscii;

// The code page 437 code that shows a Unicode character, or -1 when the PC
// has none. Controls (below 32) have none; a blank is 32.
int UnicodeToCp437(char32_t codePoint);

}  // namespace kestravo
