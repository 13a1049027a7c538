// Putting the directory in order, in place: whole entries move (their four
// texts), and every display line is rebuilt afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "directory/directory_tables.h"

namespace kestravo {

// Texts compared by unsigned character codes; a text that begins another is
// the smaller. Negative, zero or positive.
int CompareTexts(std::string_view a, std::string_view b);

// Where a sort moved each entry: moves[k] is the new position of the entry
// that stood at position k before (for k = 1 to EntryCount).
using EntryMoves = std::array<int16_t, kDirectorySlots>;

// Entries 1 to EntryCount ordered by their name, city or port text, the texts
// as the tables hold them. Entries with equal keys are not kept in their
// order: they end where the one gap-halving insertion sort puts them, the
// same order every time for the same tables. With `moves`, it also tells
// where each entry went, so that what refers to entries by position can
// follow them.
void SortByName(DirectoryTables& tables, EntryMoves* moves = nullptr);
void SortByCity(DirectoryTables& tables, EntryMoves* moves = nullptr);
void SortByPort(DirectoryTables& tables, EntryMoves* moves = nullptr);

// Carries the first entry whose number reads as less than 1 (an emptied
// entry) to position EntryCount, the entries behind it moving up one place
// in their order, and rebuilds the display lines. EntryCount is the caller's
// to lower.
void RemoveDeletedEntry(DirectoryTables& tables);

}  // namespace kestravo
