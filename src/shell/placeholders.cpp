/*
 * Clears the screen to colour 7 on 0, and either names a screen and waits for a key or ends the
 * run.
 */
#include "shell/placeholders.h"

#include <string>

namespace kestravo {

Screen PlaceholderStartUp(Program& program) { return PlaceholderScreen(program, "StartUp"); }

Screen PlaceholderScreen(Program& program, std::string_view name) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(7, 0);
  screen.Clear();
  screen.Locate(12, 20);
  screen.Print("Not built yet: " + std::string(name) + ". Press any key.");
  program.tui.WaitKey();
  // ExitProgram, not Exit, so the dispatcher still runs the exit screen before its loop ends.
  return Screen::ExitProgram;
}

Screen PlaceholderExit(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(7, 0);
  screen.Clear();
  program.tui.console.Present(screen.Image(), screen.BellCount());
  return Screen::Exit;
}

}  // namespace kestravo
