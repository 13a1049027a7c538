// The one loop through which screens hand control to one another: a screen
// does its work and returns the next, so the stack never grows.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

Screen RunScreen(Screen screen, Program& program);

// Runs screens from `first` until one returns Screen::Exit.
void RunScreens(Screen first, Program& program);

}  // namespace kestravo
