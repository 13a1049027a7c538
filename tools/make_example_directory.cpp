// Writes an example KESTRAVO.DAT into the current directory: a handful of
// made-up boards to try the lists, the sorts and the dialer with.
//
//   make_example_directory

#include <cstdio>

#include "directory/directory_file.h"
#include "directory/directory_tables.h"
#include "directory/sorting.h"

namespace {

struct ExampleBoard {
  const char* name;
  const char* number;
  const char* port;
  const char* city;
};

// Numbers in the 555 exchange, which is not given out to anyone.
constexpr ExampleBoard kBoards[] = {
    {"Copper Kettle BBS", "5550142", "2015", "DENVER"},
    {"The Night Owl", "5550198", "3120", "BOSTON"},
    {"Harbor Lights", "5550117", "4410", "SEATTLE"},
    {"Blue Mesa Exchange", "5550163", "2015", "DENVER"},
    {"Rusty Gate", "5550129", "1201", "ATLANTA"},
    {"Lantern Room", "5550175", "5302", "CHICAGO"},
    {"Gravel Road Online", "5550106", "6118", "DALLAS"},
    {"Quiet Harbor", "5550151", "4410", "SEATTLE"},
};

}  // namespace

int main() {
  kestravo::DirectoryTables tables;
  int i = 0;
  for (const ExampleBoard& board : kBoards) {
    ++i;
    tables.BbsNames[i] = board.name;
    tables.BbsNumbers[i] = board.number;
    tables.OutdialPorts[i] = board.port;
    tables.OutdialCities[i] = board.city;
  }
  tables.EntryCount = static_cast<int16_t>(i);
  // The maintenance facility keeps its directory in name order.
  kestravo::SortByName(tables);
  kestravo::WriteDirectoryFile(tables);
  std::printf("Wrote %s with %d entries.\n", kestravo::kDirectoryFile, i);
  return 0;
}
