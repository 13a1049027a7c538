// Stand-ins for the dial sequence and the network services until they are
// built: each says so and goes back to the dial menu on any key.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestravo {

Screen DialSequencePlaceholder(Program& program);
Screen NetworkServicesPlaceholder(Program& program);

}  // namespace kestravo
