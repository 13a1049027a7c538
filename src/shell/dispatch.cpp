#include "shell/dispatch.h"

#include "screens/config_utility.h"
#include "screens/maintenance_list.h"
#include "screens/exit_program.h"
#include "screens/placeholders.h"
#include "screens/start_up.h"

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
