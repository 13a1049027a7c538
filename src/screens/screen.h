// The screens that hand control to one another through the dispatch loop.
#pragma once

namespace kestravo {

enum class Screen {
  StartUp,
  ConfigurationUtility,
  MaintenanceList,
  DialMenu,
  SortMenu,
  NetworkServices,
  DialSequence,
  ResetDialMenu,  // the queue emptied and the directory read again, then the menu
  ExitProgram,    // the common way out: closes, clears, then the loop ends
  Exit,           // the loop's end
};

}  // namespace kestravo
