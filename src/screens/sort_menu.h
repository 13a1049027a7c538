// The dial menu's "SORT DATABASE": the directory put in order by name, city
// or port for this run; the file is not written.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

// Sorts as chosen (nothing for "Exit Sort" or Esc), the marked entries
// followed to their new places, and goes back to the dial menu.
Screen SortMenu(Program& program);

}  // namespace kestravo
