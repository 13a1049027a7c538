// Stand-ins for screens that are not built yet; each says which screen it
// stands for and leaves on any key.
#pragma once

#include <string_view>

#include "shell/program.h"
#include "shell/screen.h"

namespace kestravo {

Screen PlaceholderStartUp(Program& program);
Screen PlaceholderScreen(Program& program, std::string_view name);
Screen PlaceholderExit(Program& program);

}  // namespace kestravo
