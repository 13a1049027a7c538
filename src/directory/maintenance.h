// The maintenance facility: the directory as a list with two command lines,
// and the editor in which an entry is added, changed or deleted.
#pragma once

#include "shell/program.h"
#include "shell/screen.h"

namespace kestravo {

Screen MaintenanceList(Program& program);

}  // namespace kestravo
