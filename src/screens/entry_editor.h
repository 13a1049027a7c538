// The editor in which a directory entry is added, changed or deleted.
#pragma once

namespace kestravo {

struct Program;

// Edits entry `target` of the tables: an existing entry (`existing`) starts
// from its texts, a new one (EntryCount + 1) from blank fields. Accepting
// the last field stores the entry and sorts the directory by name; Esc drops
// the edit; F1 deletes an existing entry. The key-help lines are drawn again
// before it returns.
void EntryEditor(Program& program, int target, bool existing);

}  // namespace kestravo
