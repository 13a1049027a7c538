// The title screen shown once per run before the mode's main screen.
#pragma once

namespace kestravo {

struct Program;

// Paints the title screen and waits for one key, which is consumed. Leaves
// the cursor below the key prompt and the colours at 15 on 0.
void ShowTitle(Program& program);

}  // namespace kestravo
