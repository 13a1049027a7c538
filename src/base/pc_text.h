// The program's few rules for text, which is code page 437 held byte for
// byte: upper-casing changes only a to z, trimming removes only blanks; and
// the rules by which numbers are written as texts and read back from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestravo {

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Blanks removed at the end.
inline std::string TrimTrailingBlanks(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// Blanks removed at both ends.
inline std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// A DOS text file's lines, at most maxLines of them. A line ends at a line
// feed, a carriage return just before it (or before the end of the text)
// dropped; an end-of-file character (26) ends the text wherever it stands;
// text after the last line end is a line too.
inline constexpr char kDosEndOfFile = 26;
std::vector<std::string> TextLines(std::string_view text, size_t maxLines);

// The text with every line longer than `width` broken into lines of at most
// `width` characters, each break put at the blanks between two words (the
// blanks dropped), so that no word is cut. A word longer than `width` stands
// alone on a line of its own. Line ends already in the text stay.
std::string WrapWords(std::string_view text, size_t width);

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

// The whole number nearest to `value`, a half going to the even one (2.5
// gives 2, -3.5 gives -4): the rounding of the C library's nearbyint in its
// default mode, for every double, without the maths library. A value that
// rounds to zero keeps its sign; infinities, NaN and values too large to
// have a fraction come back as they are.
double RoundHalfEven(double value);

// The port number that a port text is written as: TextToNumber of it, taken
// to the nearest whole number (a half to the even one) and held to -32768 ..
// 32767: a value outside becomes the nearer limit rather than wrapping round.
int16_t PortFromText(std::string_view text);

}  // namespace kestravo
