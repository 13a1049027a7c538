// Stand-in for the network services until they are built: it says so and
// goes back to the dial menu on any key.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestravo {

Screen NetworkServicesPlaceholder(Program& program);

}  // namespace kestravo
