#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "line/line_port.h"
#include "screens/program.h"
#include "screens/start_up.h"
#include "shell/command_line.h"
#include "shell/dispatch.h"
#include "shell/hand_off.h"
#include "terminal/terminal.h"

namespace {

// How the program ended, for the caller: in the dialer, whether a call was
// left up.
int EndStatus(const kestravo::Program& program) {
  if (program.ModeFlag != kestravo::kDialerMode) return kestravo::kExitDone;
  return program.call.up ? kestravo::kExitDone : kestravo::kExitNoCall;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const kestravo::CommandLine line = kestravo::ParseCommandLine(arguments);
  switch (line.action) {
    case kestravo::CommandLine::Action::Help:
      std::fputs(std::string(kestravo::Usage()).c_str(), stdout);
      return std::fflush(stdout) == 0 ? kestravo::kExitDone : kestravo::kExitFailure;
    case kestravo::CommandLine::Action::Version:
      std::puts("kestravo " KESTRAVO_VERSION);
      return std::fflush(stdout) == 0 ? kestravo::kExitDone : kestravo::kExitFailure;
    case kestravo::CommandLine::Action::Refuse:
      // Nothing has been touched: no terminal, no line, no file.
      std::fprintf(stderr, "kestravo: %s\n%s", line.error.c_str(),
                   std::string(kestravo::Usage()).c_str());
      return kestravo::kExitUsage;
    case kestravo::CommandLine::Action::Run:
      break;
  }

  kestravo::TerminalConsole console;
  kestravo::LineOptions options;
  options.lineName = line.lineName;
  auto program = std::make_unique<kestravo::Program>(console, options);
  program->commandTail = line.tail;
  program->handOff = line.handOff;

  // The menu file is loaded before the terminal is taken over, so that its
  // abort lines appear as plain output where the cursor stands.
  if (!kestravo::InitialiseProgram(*program)) return kestravo::kExitFailure;

  std::string error;
  if (!console.Start(&error)) {
    // The kit's own message, then on standard error what the program adds
    // to it: why, and what to do.
    const size_t end = error.find('\n');
    std::printf("%s\n", error.substr(0, end).c_str());
    if (end != std::string::npos) kestravo::PrintMessage(stderr, error.substr(end + 1));
    return kestravo::kExitFailure;
  }
  // Each step of a growing window is shown, then held for a moment.
  kestravo::Tui& tui = program->tui;
  tui.kit.SetAnimationStep([&console, &tui] {
    tui.Show();
    console.AnimationPause();
  });

  // As on the PC, the cursor shows only while the program reads a line or a field.
  tui.screen.ShowCursor(false);
  kestravo::RunScreens(kestravo::Screen::StartUp, *program);
  if (program->handOff && program->call.up)
    return kestravo::HandOffTheCall(*program, console, line);
  console.Restore();
  return EndStatus(*program);
}
