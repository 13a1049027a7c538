#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal.h"
#include "shell/dispatch.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  kestravo::TerminalConsole console;
  auto program = std::make_unique<kestravo::Program>(console);
  program->commandTail = tail;

  std::string error;
  if (!console.Start(&error)) {
    std::printf("%s\n", error.c_str());
    return 1;
  }
  // Each step of a growing window is shown, then held for a moment.
  kestravo::TextScreen& screen = program->tui.screen;
  program->tui.kit.SetAnimationStep([&console, &screen] {
    console.Present(screen.Image(), screen.BellCount());
    console.AnimationPause();
  });

  kestravo::RunScreens(kestravo::Screen::StartUp, *program);
  console.Restore();
  return 0;
}
