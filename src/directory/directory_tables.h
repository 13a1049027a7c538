// The directory in memory: five parallel text tables, entries in elements 1
// to EntryCount; element 0 stays empty and is the lists' (empty) title.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestravo {

inline constexpr int kDirectorySlots = 301;  // elements 0 to 300

// The lists write their command lines after the last entry: the maintenance
// list two, the dial menu three. So the tables hold at most 300 - 3 entries.
inline constexpr int kMaxEntries = kDirectorySlots - 1 - 3;

using DirectoryTable = std::array<std::string, kDirectorySlots>;

struct DirectoryTables {
  DirectoryTable BbsNames;
  DirectoryTable BbsNumbers;
  DirectoryTable OutdialPorts;
  DirectoryTable OutdialCities;
  DirectoryTable DisplayLines;
  int16_t EntryCount = 0;

  // Records of KESTRAVO.DAT beyond the first kMaxEntries, which the tables
  // have no room for: kept as read, 60 bytes each, and written back after
  // the saved entries so that none is lost. keptCount records in all.
  std::string keptRecords;
  int keptCount = 0;
};

// No slot is left for another entry.
inline bool DirectoryFull(const DirectoryTables& tables) {
  return tables.EntryCount >= kMaxEntries;
}

}  // namespace kestravo
