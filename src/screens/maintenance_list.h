// The maintenance facility's list: the directory with two command lines,
// CONFIGURATION and ADD A NEW BBS.
#pragma once

#include "screens/screen.h"

namespace kestravo {

struct Program;

Screen MaintenanceList(Program& program);

}  // namespace kestravo
