#include "shell/dispatch.h"

#include "config/config_utility.h"
#include "directory/maintenance.h"
#include "shell/exit_program.h"
#include "shell/placeholders.h"
#include "shell/start_up.h"

namespace kestravo {

Screen RunScreen(Screen screen, Program& program) {
  switch (screen) {
    case Screen::StartUp:
      return StartUp(program);
    case Screen::ConfigurationUtility:
      return ConfigurationUtility(program);
    case Screen::MaintenanceList:
      return MaintenanceList(program);
    case Screen::DialMenu:
      return DialMenuPlaceholder(program);
    case Screen::ExitProgram:
      return ExitProgram(program);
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
