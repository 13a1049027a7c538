// TextToNumber and NumberToText. Every finite double, written and read back,
// is the same number (-0 is held as zero's empty text and reads back as +0,
// equal to it), and its text has the documented form. Any text reads as some
// value, and that value's text reads back as the value. A port written and
// read back is the same port. Every double, the text's value too, rounds
// to the whole number the maths library's nearbyint gives, to the bit.
//
// The input's first eight bytes are the double (missing bytes zero), its
// first two the port, and all of it the text.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/pc_text.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"

namespace kestravo::fuzz {
namespace {

std::string Bits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

void CheckValue(double value) {
  const double rounded = RoundHalfEven(value);
  const double library = std::nearbyint(value);
  KESTRAVO_CHECK(
      std::isnan(value) ? std::isnan(rounded)
                        : rounded == library && std::signbit(rounded) == std::signbit(library),
      Bits(value) + " rounds to " + Bits(rounded) + ", nearbyint gives " + Bits(library));
  if (!std::isfinite(value)) {
    KESTRAVO_CHECK(NumberToText(value).empty(), Bits(value));
    return;
  }
  const std::string text = NumberToText(value);
  const double back = TextToNumber(text);
  KESTRAVO_CHECK(back == value, Bits(value) + " written " + text + " reads " + Bits(back));
  if (value == 0) {
    KESTRAVO_CHECK(text.empty(), Bits(value) + " written " + Printable(text));
    return;
  }
  if (!KESTRAVO_CHECK(text.size() >= 2 && text[0] == (value < 0 ? '-' : ' '),
                      Bits(value) + " written " + Printable(text)))
    return;
  KESTRAVO_CHECK(text.substr(0, 2) != " 0", Bits(value) + " written " + text);
  KESTRAVO_CHECK(text.find_first_not_of("0123456789.E+-", 1) == std::string::npos,
                 Bits(value) + " written " + Printable(text));
  if (value == std::trunc(value) && std::fabs(value) < 1e15)
    KESTRAVO_CHECK(text.find_first_not_of("0123456789", 1) == std::string::npos,
                   Bits(value) + " written " + text);
}

}  // namespace

int CheckNumberText(const uint8_t* data, size_t size) {
  uint8_t bytes[8] = {};
  if (size > 0) std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  double value = 0;
  std::memcpy(&value, bytes, sizeof value);
  CheckValue(value);

  const auto port = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  const std::string portText = NumberToText(port);
  KESTRAVO_CHECK(PortFromText(portText) == port,
                 std::to_string(port) + " written " + Printable(portText));

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double read = TextToNumber(text);
  CheckValue(read);
  const int16_t portRead = PortFromText(text);
  if (std::isfinite(read) && read > -32768.5 && read < 32767.5)
    KESTRAVO_CHECK(std::fabs(portRead - read) <= 0.5,
                   Printable(text) + " reads " + Bits(read) + ", port " + std::to_string(portRead));
  return 0;
}

}  // namespace kestravo::fuzz
