/*
 * Maps each Screen value to the function that runs it and keeps going with whatever that function
 * returns. Screens share their state through the one Program passed to each of them.
 */
#include "shell/dispatch.h"

#include "screens/config_utility.h"
#include "screens/dial_menu.h"
#include "screens/dial_sequence.h"
#include "screens/exit_program.h"
#include "screens/maintenance_list.h"
#include "screens/network_services.h"
#include "screens/program.h"
#include "screens/sort_menu.h"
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
      return DialMenu(program);
    case Screen::SortMenu:
      return SortMenu(program);
    case Screen::NetworkServices:
      return NetworkServices(program);
    case Screen::DialSequence:
      return DialSequence(program);
    case Screen::ResetDialMenu:
      return ResetDialMenu(program);
    case Screen::ExitProgram:
      return ExitProgram(program);
    // Exit has no function to run; it leaves the switch and reaches the return below, which also
    // ends the loop for a value that matches no case.
    case Screen::Exit:
      break;
  }
  return Screen::Exit;
}

// Starting with Exit runs nothing. ExitProgram is an ordinary screen here: the loop stops after it
// only if it returns Exit.
void RunScreens(Screen first, Program& program) {
  Screen next = first;
  while (next != Screen::Exit) next = RunScreen(next, program);
}

}  // namespace kestravo
