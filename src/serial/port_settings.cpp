#include "serial/port_settings.h"

#include <cstdint>
#include <string>

#include "base/pc_text.h"
#include "serial/serial_driver.h"

namespace kestravo {
namespace {

// A field read as a number and taken to the nearest whole number, a half to
// the even neighbour. False when that lies outside `lowest` to `highest`: a
// number too large for its field is refused, never wrapped round into one
// that fits.
bool WholeNumber(std::string_view field, int32_t lowest, int32_t highest, int32_t& value) {
  const double rounded = RoundHalfEven(TextToNumber(field));
  if (!(rounded >= lowest && rounded <= highest)) return false;
  value = static_cast<int32_t>(rounded);
  return true;
}

// Data and stop bits: any 16-bit number but 0; the driver judges the rest.
bool FrameNumber(std::string_view field, int16_t& value) {
  int32_t whole = 0;
  if (!WholeNumber(field, INT16_MIN, INT16_MAX, whole) || whole == 0) return false;
  value = static_cast<int16_t>(whole);
  return true;
}

}  // namespace

bool ParsePortSettings(std::string_view text, PortSettingsCodes& codes) {
  // Five fields end at a comma; the handshake is everything after the fifth.
  std::string_view fields[6];
  std::string_view rest = text;
  for (int i = 0; i < 5; ++i) {
    const size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    fields[i] = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  fields[5] = rest;

  PortSettingsCodes parsed;
  const std::string port = UpperCase(fields[0]);
  if (port == "COM1:") {
    parsed.portNumber = 0;
  } else if (port == "COM2:") {
    parsed.portNumber = 1;
  } else {
    return false;
  }

  // Any rate outside the table is refused; the range only keeps the
  // conversion defined.
  int32_t rate = 0;
  if (!WholeNumber(fields[1], INT32_MIN, INT32_MAX, rate)) return false;
  parsed.baudCode = BaudCodeFor(rate);
  if (parsed.baudCode == 0) return false;

  const std::string parity = UpperCase(fields[2]);
  if (parity == "N") {
    parsed.parityCode = 0;
  } else if (parity == "E") {
    parsed.parityCode = 3;
  } else if (parity == "O") {
    parsed.parityCode = 1;
  } else {
    return false;
  }

  if (!FrameNumber(fields[3], parsed.dataBits)) return false;
  if (!FrameNumber(fields[4], parsed.stopBits)) return false;

  const std::string handshake = UpperCase(fields[5]);
  if (handshake == "CTS") {
    parsed.handshake = 1;
  } else if (handshake == "NONE") {
    parsed.handshake = 0;
  } else {
    return false;
  }

  codes = parsed;
  return true;
}

}  // namespace kestravo
