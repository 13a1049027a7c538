#include "screens/dial_menu.h"

#include <algorithm>
#include <array>
#include <string>

#include "directory/directory_file.h"
#include "screens/key_help.h"
#include "screens/program.h"
#include "ui/pick_list.h"

namespace kestravo {
namespace {

// The list shows every line up to 17 entries and then scrolls; it never
// reaches the key help on rows 23 and 24.
constexpr int kMaxMenuHeight = 22;

// The bell, then a notice in a red window of blanks until Enter or Esc.
void ShowEmptyQueueMessage(Program& program) {
  Tui& tui = program.tui;
  tui.screen.Bell();
  int16_t frame = CharacterFrame(' ');
  tui.kit.WINOPEN(1, 45, 5, 30, program.colors.WhiteOnRed, frame, 2, 1);
  tui.kit.TITLE(5, "Hit enter to continue");
  const std::array<std::string, 2> lines = {"", "No entries have been Marked!"};
  int16_t selection = 0;
  ShowPickList(tui, {1, 45, 3, 28}, selection, lines, 1, program.pickList);
  tui.kit.WINREMOVE();
}

}  // namespace

Screen DialMenu(Program& program) {
  DirectoryTables& d = program.directory;
  const int n = d.EntryCount;
  const auto height = static_cast<int16_t>(std::min(n + 5, kMaxMenuHeight));
  d.DisplayLines[n + 1] = "SORT DATABASE";
  d.DisplayLines[n + 2] = "STARLINK MENU SERVICE";
  d.DisplayLines[n + 3] = "BEGIN DIALING";
  const int r = ShowPickList(program.tui, {1, 11, height, 59}, program.dialMenuChoice,
                             d.DisplayLines, n + 3, program.pickList);

  if (r == 0) return Screen::ExitProgram;
  if (r == n + 1) return Screen::SortMenu;
  if (r == n + 2) return Screen::NetworkServices;
  if (r == n + 3) {
    if (program.queue.Length >= 1) return Screen::DialSequence;
    ShowEmptyQueueMessage(program);
    return Screen::DialMenu;
  }
  const bool full = MarkEntry(program.queue, static_cast<int16_t>(r));
  MarkLine(d, r);
  return full ? Screen::DialSequence : Screen::DialMenu;
}

void MarkLine(DirectoryTables& directory, int entry) {
  directory.DisplayLines[static_cast<size_t>(entry)] += " *";
}

Screen ResetDialMenu(Program& program) {
  program.AbortRequested = 0;
  program.tui.screen.Clear();
  EmptyQueue(program.queue);
  ShowKeyHelp(program);
  LoadDirectory(program.directory);
  return Screen::DialMenu;
}

}  // namespace kestravo
