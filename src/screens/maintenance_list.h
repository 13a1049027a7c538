// The maintenance facility's list: the directory with two command lines,
// CONFIGURATION and ADD A NEW BBS.
#pragma once

#include "screens/program.h"
#include "screens/screen.h"

namespace kestravo {

Screen MaintenanceList(Program& program);

}  // namespace kestravo
