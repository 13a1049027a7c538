// One line read from the keyboard with echo, as the yes/no questions use it.
#pragma once

#include <string>

#include "ui/tui.h"

namespace kestravo {

// Reads a line at the cursor: each typed character is printed there in the
// current colours, Backspace erases the last typed one (never what stood
// before the line began), Enter ends the line and gives the typed text. Esc
// erases what was typed and ends the line with the empty text, the default
// answer. Extended keys and other control characters are ignored. Column 80
// takes no character (the cursor would move on to the next row, or scroll
// the screen from row 25), so typing stops at column 79. The cursor shows
// while the line is read and is then left as it was.
std::string ReadLineWithEcho(Tui& tui);

}  // namespace kestravo
