#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal.h"
#include "screens/program.h"
#include "screens/start_up.h"
#include "shell/dispatch.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  kestravo::TerminalConsole console;
  auto program = std::make_unique<kestravo::Program>(console);
  program->commandTail = tail;

  // The menu file is loaded before the terminal is taken over, so that its
  // abort lines appear as plain output where the cursor stands.
  if (!kestravo::InitialiseProgram(*program)) return 1;

  std::string error;
  if (!console.Start(&error)) {
    std::printf("%s\n", error.c_str());
    return 1;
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
  console.Restore();
  return 0;
}
