// PortSettings texts: any text parses or is refused without harm; what is
// accepted holds codes the driver knows, reads the same in either case of
// its letters, and reads the same again when written out plainly; what is
// refused leaves the codes as they were.

#include <string>
#include <string_view>

#include "base/pc_text.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "serial/port_settings.h"
#include "serial/serial_driver.h"

namespace kestravo::fuzz {
namespace {

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Same(const PortSettingsCodes& a, const PortSettingsCodes& b) {
  return a.portNumber == b.portNumber && a.baudCode == b.baudCode && a.parityCode == b.parityCode &&
         a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.handshake == b.handshake;
}

std::string Describe(const PortSettingsCodes& c) {
  return std::to_string(c.portNumber) + "," + std::to_string(c.baudCode) + "," +
         std::to_string(c.parityCode) + "," + std::to_string(c.dataBits) + "," +
         std::to_string(c.stopBits) + "," + std::to_string(c.handshake);
}

// The settings text that names the codes in the plainest way.
std::string PlainText(const PortSettingsCodes& c) {
  const char parity = c.parityCode == 0 ? 'N' : c.parityCode == 3 ? 'E' : 'O';
  return std::string(c.portNumber == 0 ? "COM1:" : "COM2:") + "," +
         std::to_string(RateFor(c.baudCode)) + "," + parity + "," + std::to_string(c.dataBits) +
         "," + std::to_string(c.stopBits) + "," + (c.handshake == 1 ? "CTS" : "NONE");
}

// Codes no parse gives, to see that a refusal leaves them alone.
constexpr PortSettingsCodes kUntouched{-7, -7, -7, -7, -7, -7};

}  // namespace

int CheckPortSettings(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PortSettingsCodes codes = kUntouched;
  const bool accepted = ParsePortSettings(text, codes);

  for (const std::string& cased : {UpperCase(text), LowerCase(text)}) {
    PortSettingsCodes other = kUntouched;
    const bool otherAccepted = ParsePortSettings(cased, other);
    KESTRAVO_CHECK(otherAccepted == accepted && Same(other, codes),
                   Printable(text) + " gives " + Describe(codes) + ", " + Printable(cased) +
                       " gives " + Describe(other));
  }

  if (!accepted) {
    KESTRAVO_CHECK(Same(codes, kUntouched), "refused, yet the codes changed: " + Describe(codes));
    return 0;
  }
  size_t commas = 0;
  for (const char c : text) commas += c == ',' ? 1 : 0;
  KESTRAVO_CHECK(commas >= 5, "accepted with fewer than six fields: " + Printable(text));
  if (!KESTRAVO_CHECK(
          (codes.portNumber == 0 || codes.portNumber == 1) && codes.baudCode >= 1 &&
              codes.baudCode <= 12 &&
              (codes.parityCode == 0 || codes.parityCode == 1 || codes.parityCode == 3) &&
              codes.dataBits != 0 && codes.stopBits != 0 &&
              (codes.handshake == 0 || codes.handshake == 1),
          Printable(text) + " gives " + Describe(codes)))
    return 0;

  const std::string plain = PlainText(codes);
  PortSettingsCodes again = kUntouched;
  KESTRAVO_CHECK(
      ParsePortSettings(plain, again) && Same(again, codes),
      Printable(text) + " gives " + Describe(codes) + ", " + plain + " gives " + Describe(again));
  return 0;
}

}  // namespace kestravo::fuzz
