// The question asked before the directory is written.
#pragma once

namespace kestravo {

struct Program;

// Asks "Save changed data?" and, unless the answer is N, writes the tables
// and sets ChangedFlag to "N".
void SaveDirectory(Program& program);

}  // namespace kestravo
