#include "screens/sort_menu.h"

#include "directory/sorting.h"
#include "screens/dial_menu.h"
#include "screens/program.h"
#include "ui/pick_list.h"

namespace kestravo {
namespace {

// The queue holds entry positions, which a sort changes: each slot is made to
// name the entry the user marked again, and the rebuilt lines get their marks
// back, one " *" for every slot an entry stands in.
void FollowMarks(Program& program, const EntryMoves& moves) {
  DialQueue& queue = program.queue;
  for (int slot = 1; slot <= queue.Length; ++slot) {
    int16_t& entry = queue.entries[static_cast<size_t>(slot)];
    entry = moves[static_cast<size_t>(entry)];
    MarkLine(program.directory, entry);
  }
}

}  // namespace

Screen SortMenu(Program& program) {
  std::array<std::string, 11>& lines = program.SortMenuLines;
  lines[1] = "Sort by BBS Name";
  lines[2] = "Sort by Outdial City";
  lines[3] = "Sort by Port Number";
  lines[4] = "Exit Sort";
  ShowPickList(program.tui, {1, 41, 6, 25}, program.SortMenuChoice, lines, 4, program.pickList);

  EntryMoves moves{};
  switch (program.SortMenuChoice) {
    case 1:
      SortByName(program.directory, &moves);
      break;
    case 2:
      SortByCity(program.directory, &moves);
      break;
    case 3:
      SortByPort(program.directory, &moves);
      break;
    default:
      return Screen::DialMenu;  // "Exit Sort" or Esc: nothing moves
  }
  FollowMarks(program, moves);
  return Screen::DialMenu;
}

}  // namespace kestravo
