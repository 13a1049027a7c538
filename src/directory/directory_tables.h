// The directory in memory: five parallel text tables, entries in elements 1
// to EntryCount; element 0 stays empty and is the lists' (empty) title.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestravo {

inline constexpr int kDirectorySlots = 301;  // elements 0 to 300

using DirectoryTable = std::array<std::string, kDirectorySlots>;

struct DirectoryTables {
  DirectoryTable BbsNames;
  DirectoryTable BbsNumbers;
  DirectoryTable OutdialPorts;
  DirectoryTable OutdialCities;
  DirectoryTable DisplayLines;
  int16_t EntryCount = 0;
};

}  // namespace kestravo
