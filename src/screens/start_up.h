// Program start: the files that must be there before anything is drawn, the
// mode from the command line, and the StartUp screen that leads to the
// mode's main screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screens/screen.h"

namespace kestravo {

struct Program;

// MaintenanceMode for an empty tail or blanks only, DialerMode for anything else.
int16_t ModeFromCommandTail(std::string_view tail);

// The line on standard error after "Cannot find KESTRAVO.MNU!": that the
// program reads its files in the current folder, and how to start a
// directory from the installed copy in `installed` (the folder holding the
// shipped KESTRAVO.MNU), or, with `installed` empty, where an installation
// (`prefixFolder`) or a build keeps one.
std::string MenuFileMissingHint(const std::string& installed, const std::string& prefixFolder);

// Runs before the terminal is taken over: resets and loads the menu tables
// from KESTRAVO.MNU and makes the colour scheme. When the menu file cannot be
// loaded it prints the two abort lines where the cursor stands (and, for a
// missing one, MenuFileMissingHint on standard error) and gives false.
bool InitialiseProgram(Program& program);

// The texts the dialer builds from the configuration: the two port settings
// (7 data bits and even parity for the network, 8 bits and no parity for its
// services) and the network's own login.
void BuildDialerTexts(Program& program);

// Mode, configuration, and in DialerMode the port; then the title screen and
// the mode's main screen (or the configuration utility).
Screen StartUp(Program& program);

}  // namespace kestravo
