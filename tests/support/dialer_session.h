// The program in dialer mode with a scripted keyboard and a scripted line:
// what the line delivers comes from the console's script, what the program
// sends is collected by the fake port, and screens run through the dispatch
// loop exactly as in the program.
#pragma once

#include <string>
#include <vector>

#include "screens/program.h"
#include "screens/screen.h"
#include "support/directory_records.h"
#include "support/fake_serial_port.h"
#include "support/recording_console.h"

namespace kestravo::test {

struct DialerSession {
  DialerSession();

  // Opens the line as start-up does (7 data bits, even parity) and makes the
  // texts start-up makes from the configuration. The bytes sent so far are
  // then forgotten.
  void OpenLine(const std::string& baudRate = "2400");

  // Runs screens from `first` until one returns `stop` (which is not run) or
  // the program ends; the screens run, in order.
  std::vector<Screen> RunUntil(Screen first, Screen stop);

  RecordingConsole console;
  FakeSerialPort port;
  Program program{console, port};
};

}  // namespace kestravo::test
