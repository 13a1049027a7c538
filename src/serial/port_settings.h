// The port settings text that CommOpen takes, e.g. COM1:,2400,E,7,1,NONE:
// port, baud rate, parity, data bits, stop bits and handshake, split into the
// codes the serial driver is opened with.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestravo {

struct PortSettingsCodes {
  int16_t portNumber = 0;  // 0 COM1, 1 COM2
  int16_t baudCode = 0;    // 1 to 12
  int16_t parityCode = 0;  // 0 none, 1 odd, 3 even
  int16_t dataBits = 0;    // as written; the driver accepts 5 to 8
  int16_t stopBits = 0;    // as written; the driver accepts 1 or 2
  int16_t handshake = 0;   // 1 CTS, 0 NONE
};

// False when the text is not a settings text: fewer than six fields, a port
// other than COM1: or COM2:, a rate not in the table, a parity other than one
// of N, E, O, data or stop bits of 0, or a handshake (the whole rest of the
// text) other than CTS or NONE. Letters may be in either case.
bool ParsePortSettings(std::string_view text, PortSettingsCodes& codes);

}  // namespace kestravo
