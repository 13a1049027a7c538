/*
 * Routes the console's scripted line bytes into the fake port and runs the program's screens one
 * by one, each screen's result choosing the next.
 */
#include "support/dialer_session.h"

#include "screens/start_up.h"
#include "shell/dispatch.h"

namespace kestravo::test {

DialerSession::DialerSession() {
  console.SetLineSink([this](std::string_view bytes) { port.Arrive(bytes); });
  program.ModeFlag = kDialerMode;
}

void DialerSession::OpenLine(const std::string& baudRate) {
  ConfigValues& config = program.config;
  if (config.ComPort.empty()) config.ComPort = "COM1:";
  config.BaudRate = baudRate;
  // Built from the configuration, so the port and rate must be set before this.
  BuildDialerTexts(program);
  program.comm.CommOpen(program.openingSettings);
  port.sent.clear();
}

std::vector<Screen> DialerSession::RunUntil(Screen first, Screen stop) {
  std::vector<Screen> run;
  for (Screen next = first; next != stop && next != Screen::Exit;) {
    run.push_back(next);
    next = RunScreen(next, program);
  }
  return run;
}

}  // namespace kestravo::test
