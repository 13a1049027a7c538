#include "screens/maintenance_list.h"

#include <algorithm>
#include <string>

#include "directory/directory_file.h"
#include "screens/entry_editor.h"
#include "screens/key_help.h"
#include "screens/notice.h"
#include "screens/save_question.h"
#include "ui/pick_list.h"

namespace kestravo {

Screen MaintenanceList(Program& program) {
  Tui& tui = program.tui;
  DirectoryTables& d = program.directory;
  ShowKeyHelp(program);
  LoadDirectory(d);
  if (d.keptCount > 0 && !program.keptRecordsNoticeShown) {
    program.keptRecordsNoticeShown = true;
    ShowNotice(program,
               "KESTRAVO.DAT holds " + std::to_string(d.keptCount) +
                   (d.keptCount == 1 ? " entry" : " entries") + " more than the list can show.",
               "They are kept in the file as they are.");
  }

  for (;;) {
    const int n = d.EntryCount;
    tui.screen.SetColor(7, 0);
    int16_t height = static_cast<int16_t>(std::min(n + 4, 22));
    d.DisplayLines[n + 1] = "CONFIGURATION";
    d.DisplayLines[n + 2] = "ADD A NEW BBS";
    int16_t top = 1;
    int16_t left = 12;
    int16_t width = 57;
    int16_t option = 0;
    int16_t count = static_cast<int16_t>(n + 2);
    POPLIST(tui, top, left, height, width, option, program.maintenanceChoice, d.DisplayLines, count,
            program.pickList);
    const int r = program.maintenanceChoice;

    if (r == n + 1) {
      if (program.ChangedFlag == "Y") SaveDirectory(program);
      return Screen::ConfigurationUtility;
    }
    if (r == n + 2) {
      if (DirectoryFull(d)) {
        ShowNotice(program, "The directory is full: it holds " + std::to_string(n) + " entries.",
                   "Delete an entry before adding another.");
        continue;
      }
      EntryEditor(program, n + 1, false);
      continue;
    }
    if (r == 0) {
      if (program.ChangedFlag == "Y") SaveDirectory(program);
      return Screen::ExitProgram;
    }
    EntryEditor(program, r, true);
  }
}

}  // namespace kestravo
