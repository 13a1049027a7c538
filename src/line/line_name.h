// What COM1 and COM2 stand for. Each port is named by an environment
// variable of the serial stand-in, KESTRAVO_COM1 or KESTRAVO_COM2, whose
// value names one of three kinds of line:
//
//   /dev/ttyUSB0          a serial device (any path)
//   tcp:HOST:PORT         a raw TCP connection, such as a ser2net tcp accepter
//   rfc2217:HOST:PORT     Telnet with the serial-port control of RFC 2217
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets
// ([::1]); PORT a number from 1 to 65535. Pure: the value is parsed here,
// the environment read by the one function that says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo {

enum class LineKind { Device, Tcp, Rfc2217, Malformed };

struct LineName {
  LineKind kind = LineKind::Malformed;
  std::string text;  // the name as given
  std::string path;  // Device: the path
  std::string host;  // Tcp, Rfc2217: without the brackets of an IPv6 address
  uint16_t port = 0;
  bool operator==(const LineName&) const = default;
};

// The kind of line a name stands for. A name that begins "tcp:" or
// "rfc2217:" but does not go on with HOST:PORT as above (no port, port 0
// or above 65535, an empty or unbracketed IPv6 host) is Malformed; so is
// an empty name. Anything else is a device path.
LineName ParseLineName(std::string_view name);

// The variable that names port number 0 (COM1) or 1 (COM2).
const char* LineVariable(int16_t portNumber);
// Its value, or the port's serial device (/dev/ttyS0, /dev/ttyS1) when it
// is unset or empty.
std::string LineNameText(int16_t portNumber);

// Where a line was named, as the messages about it say it: the port's
// variable ("KESTRAVO_COM1"), or the command line, whose line stands for
// whichever port is opened ("named on the command line").
std::string LineOrigin(int16_t portNumber, bool commandLine);
// Where the user mends that name: "in KESTRAVO_COM1", "on the command line".
std::string LineNamedIn(int16_t portNumber, bool commandLine);

// The sentence that says which names are understood, for the message that
// refuses a malformed one.
std::string AcceptedLineNames();

}  // namespace kestravo
