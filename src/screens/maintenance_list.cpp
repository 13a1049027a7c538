/*
 * Shows the directory as a pick list with two command rows after the last entry, and loops until
 * CONFIGURATION or Esc leaves it. Adding and changing go through EntryEditor, which alters the
 * shared tables; both ways out ask about saving while ChangedFlag is "Y".
 */
#include "screens/maintenance_list.h"

#include <algorithm>
#include <string>

#include "directory/directory_file.h"
#include "screens/entry_editor.h"
#include "screens/key_help.h"
#include "screens/notice.h"
#include "screens/program.h"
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
    // Read again on each pass, since the editor may have added or deleted an entry and so moved
    // the command rows.
    const int n = d.EntryCount;
    tui.screen.SetColor(kLightGray, kBlack);
    // Three entries give 7 rows; from 18 entries on the height stays at 22, clear of the key help
    // on row 23.
    const auto height = static_cast<int16_t>(std::min(n + 4, 22));
    d.DisplayLines[n + 1] = "CONFIGURATION";
    d.DisplayLines[n + 2] = "ADD A NEW BBS";
    const int r = ShowPickList(tui, {1, 12, height, 57}, program.maintenanceChoice, d.DisplayLines,
                               n + 2, program.pickList);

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
      // StoreEntry raises EntryCount only for this slot, one past the last entry.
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
