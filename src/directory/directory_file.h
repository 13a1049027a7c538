// KESTRAVO.DAT and the tables: loading, the list lines, and writing the file.
#pragma once

#include "directory/directory_tables.h"

namespace kestravo {

inline constexpr const char* kDirectoryFile = "KESTRAVO.DAT";
inline constexpr const char* kDirectoryTempFile = "KESTRAVO.TMP";

// DisplayLines(i) := name + " " + city + " " + port text, nothing trimmed.
void BuildDisplayLine(DirectoryTables& tables, int i);
// BuildDisplayLine for entries 1 to EntryCount, in order.
void RebuildDisplayLines(DirectoryTables& tables);

// Replaces entries 1 to EntryCount with the records of KESTRAVO.DAT in the
// current directory (created empty when missing) and sets EntryCount; the
// elements above it keep what they held. Records beyond the tables' room are
// kept in keptRecords. Any failure but a missing file ends the program, a
// KESTRAVO.DAT that is not a regular file (a FIFO, a device) among them.
void LoadDirectory(DirectoryTables& tables);

// Writes entries 1 to EntryCount (those with a name), then the kept records,
// to KESTRAVO.TMP and puts it in place of KESTRAVO.DAT. A failure leaves
// KESTRAVO.DAT as it was and ends the program.
void WriteDirectoryFile(const DirectoryTables& tables);

}  // namespace kestravo
