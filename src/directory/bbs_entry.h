// One directory record as KESTRAVO.DAT holds it, and the text forms in which
// the tables keep BBS numbers and ports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo {

inline constexpr int kRecordSize = 60;
inline constexpr int kNameSize = 25;
inline constexpr int kCitySize = 25;

// Byte offsets within a record; every number is little-endian.
inline constexpr int kNameOffset = 0;
inline constexpr int kNumberOffset = 25;  // IEEE 754 double
inline constexpr int kCityOffset = 33;
inline constexpr int kPortOffset = 58;  // signed 16-bit

struct BbsEntry {
  std::string name;  // cut or padded with blanks to 25 when encoded
  double number = 0;
  std::string city;  // cut or padded with blanks to 25 when encoded
  int16_t port = 0;
};

// The record's 60 bytes.
std::string EncodeEntry(const BbsEntry& entry);
// Reads a record from `bytes`; a record cut short (the end of a file that is
// not a whole number of records) is read as far as it goes, its missing text
// bytes taken as blanks and its missing number bytes as zero. Bytes beyond 60
// are not read.
BbsEntry DecodeEntry(std::string_view bytes);

// A blank and the digits for a value that is not negative, "-" and the digits
// for a negative one; zero gives the empty text. Whole values of up to 15
// digits are written as plain digits. Any other value (a fraction, or a whole
// value too large for plain digits) is written in the shortest form that
// TextToNumber reads back to the same value, with no zero ahead of the
// decimal point (" .5", "-.25") and an exponent written with E (" 1E+20").
// A value that is not finite, which only a damaged record holds, gives the
// empty text like zero.
std::string NumberToText(double value);

// Reads a value from a text. Blanks, tabs, line feeds and carriage returns are
// ignored wherever they stand. Then an optional sign, decimal digits with at
// most one decimal point, and an optional exponent (E or D in either case, an
// optional sign, digits), up to the first character that cannot continue the
// number. A text that begins with & is a whole number in base 16 (&H) or 8
// (&O or a bare &), letters in either case. A text with no digits gives 0. A
// value beyond the range of a double gives an infinity, one too small for it
// a zero, each with its sign.
double TextToNumber(std::string_view text);

// The port number that a port text is written as: TextToNumber of it, taken
// to the nearest whole number (a half to the even one) and held to -32768 ..
// 32767: a value outside becomes the nearer limit rather than wrapping round.
int16_t PortFromText(std::string_view text);

}  // namespace kestravo
