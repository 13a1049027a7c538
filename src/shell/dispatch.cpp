#include "shell/dispatch.h"

#include "shell/placeholders.h"

namespace kestravo {

Screen RunScreen(Screen screen, Program& program) {
  switch (screen) {
    case Screen::StartUp:
      return PlaceholderStartUp(program);
    case Screen::ConfigurationUtility:
      return PlaceholderScreen(program, "ConfigurationUtility");
    case Screen::MaintenanceList:
      return PlaceholderScreen(program, "MaintenanceList");
    case Screen::DialMenu:
      return PlaceholderScreen(program, "DialMenu");
    case Screen::ExitProgram:
      return PlaceholderExit(program);
    case Screen::Exit:
      break;
  }
  return Screen::Exit;
}

void RunScreens(Screen first, Program& program) {
  Screen next = first;
  while (next != Screen::Exit) next = RunScreen(next, program);
}

}  // namespace kestravo
