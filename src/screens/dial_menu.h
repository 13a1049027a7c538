// The dialer's main screen: the directory with three command lines, on which
// entries are marked for dialing.
#pragma once

#include "directory/directory_tables.h"
#include "screens/screen.h"

namespace kestravo {

struct Program;

// Shows the menu once and acts on the choice: Esc leaves the program, the
// command lines go to the sort menu, the network services or the dial
// sequence, an entry is marked (the twentieth mark starts dialing).
Screen DialMenu(Program& program);

// Back to the menu after an aborted dial sequence or a service that was not
// available: the queue emptied, the key help drawn, the directory read again
// from its file (so no mark is left and the file's order is back).
Screen ResetDialMenu(Program& program);

// Shows a marking on entry `entry`'s line of the list: the line ends in " *"
// once for every time the entry was marked.
void MarkLine(DirectoryTables& directory, int entry);

}  // namespace kestravo
