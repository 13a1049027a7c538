// A notice in a red band across the middle of the screen.
#pragma once

#include <string>

namespace kestravo {

struct Program;

// The bell, then the two lines and "Press any key." until a key is pressed;
// the screen beneath is put back. Lines longer than the screen allows are cut.
void ShowNotice(Program& program, const std::string& line1, const std::string& line2);

}  // namespace kestravo
