// The line a port stands for, chosen when it is opened: a serial device
// (platform/tty_port), a raw TCP line (platform/tcp_port) or Telnet with
// RFC 2217's serial-port control (platform/rfc2217_port), as the port's name
// says (platform/line_name). Each kind explains its own open failures in
// LineOpenError::explanation, and a name that is no line's is refused with
// the forms that are.
#pragma once

#include <memory>
#include <string>

#include "platform/serial_port.h"
#include "platform/uucp_lock.h"

namespace kestravo {

// How long a network line's connection may take to be made...
inline constexpr int kConnectWaitMs = 10000;
// ...and how long its server's answers to the settings may take.
inline constexpr int kAnswerWaitMs = 5000;

struct LineOptions {
  // The line named on the command line, which whichever port is opened
  // stands for instead of its variable's; empty: the variables decide.
  std::string lineName;
  std::string lockFolder = kLockFolder;  // for a device's UUCP lock file
  int connectWaitMs = kConnectWaitMs;    // for a network line's connection...
  int answerWaitMs = kAnswerWaitMs;      // ...and for its server's answers
};

// A port that, at each Open, takes the line that port number 0 (COM1) or 1
// (COM2) stands for then, and passes everything on to it.
std::unique_ptr<SerialPort> MakeLinePort(const LineOptions& options = {});

}  // namespace kestravo
