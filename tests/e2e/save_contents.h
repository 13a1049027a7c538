// The two contents that the crash-safe save test has saved again and again,
// shared by the saving helper (save_loop.cpp) and the test that kills it: a
// small directory and a large one (all 297 entries and many records kept
// beyond them, so that a save takes long enough to be cut anywhere), and two
// configurations of different lengths.
#pragma once

#include <memory>
#include <string>

#include "config/config_values.h"
#include "directory/directory_tables.h"

namespace kestravo::test::e2e {

// How many records the large directory keeps beyond the tables.
inline constexpr int kKeptRecordsOfB = 6000;

// `which` is 'A' or 'B'.
inline std::unique_ptr<DirectoryTables> SavedDirectory(char which) {
  auto tables = std::make_unique<DirectoryTables>();
  const int entries = which == 'A' ? 3 : kMaxEntries;
  for (int i = 1; i <= entries; ++i) {
    tables->BbsNames[i] = std::string(1, which) + " board " + std::to_string(i);
    tables->BbsNumbers[i] = " " + std::to_string(5550000 + i);
    tables->OutdialPorts[i] = " " + std::to_string(1000 + i);
    tables->OutdialCities[i] = which == 'A' ? "DENVER" : "BOSTON";
  }
  tables->EntryCount = static_cast<int16_t>(entries);
  if (which == 'B') {
    for (int k = 0; k < kKeptRecordsOfB; ++k) {
      std::string record(60, static_cast<char>('a' + k % 26));
      tables->keptRecords += record;
    }
    tables->keptCount = kKeptRecordsOfB;
  }
  return tables;
}

inline ConfigValues SavedConfiguration(char which) {
  if (which == 'A') return {"COM1:", "2400", "ALICE", "SECRET", "N", "", ""};
  return {"COM2:", "9600", "BARTHOLOMEW", "MUCHLONGERSECRET", "IV", "GALAXY USER", "GALAXY PW"};
}

}  // namespace kestravo::test::e2e
