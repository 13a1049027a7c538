#pragma once

namespace kestravo {

struct Program;

// Clears the screen and draws the two key-help lines on rows 23 and 24.
void ShowKeyHelp(Program& program);

}  // namespace kestravo
