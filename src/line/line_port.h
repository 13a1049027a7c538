// The line a port stands for, chosen when it is opened: a serial device
// (line/tty_port), a raw TCP line (line/tcp_port) or Telnet with
// RFC 2217's serial-port control (line/rfc2217_port), as the port's name
// says (line/line_name). Each kind explains its own open failures in
// LineOpenError::explanation, and a name that is no line's is refused with
// the forms that are.
#pragma once

#include <memory>

#include "line/line_options.h"
#include "line/serial_port.h"

namespace kestravo {

// A port that, at each Open, takes the line that port number 0 (COM1) or 1
// (COM2) stands for then, and passes everything on to it.
std::unique_ptr<SerialPort> MakeLinePort(const LineOptions& options = {});

}  // namespace kestravo
