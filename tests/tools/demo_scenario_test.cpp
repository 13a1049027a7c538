// The demonstration's promise: mark two neighbouring boards of the example
// directory, the first of a pair fails and the second connects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "base/pc_text.h"
#include "directory/directory_file.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

class DemoScenario : public test::InTempDir {};

TEST_F(DemoScenario, EveryExampleBoardAnswersAndPairsFailThenConnect) {
  const std::string tool = std::string(KESTRAVO_TOOLS_DIR) + "/make_example_directory >/dev/null";
  ASSERT_EQ(std::system(tool.c_str()), 0);
  DirectoryTables tables;
  LoadDirectory(tables);
  ASSERT_GE(tables.EntryCount, 2);

  // Each rule's first outcome, by number.
  std::map<std::string, std::string> first;
  std::istringstream scenario(
      test::ReadFile(std::string(KESTRAVO_SOURCE_DIR) + "/data/demo_scenario.txt"));
  for (std::string line; std::getline(scenario, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string number, outcomes;
    if (!(fields >> number >> outcomes)) continue;
    first[number] = outcomes.substr(0, outcomes.find(','));
  }

  for (int i = 1; i <= tables.EntryCount; ++i) {
    const std::string number = TrimBlanks(tables.BbsNumbers[i]);
    SCOPED_TRACE(tables.BbsNames[i] + " " + number);
    ASSERT_EQ(first.count(number), 1u) << "no rule for this board";
    const bool connects = first[number] == "connect" || first[number] == "connect-lower";
    EXPECT_EQ(connects, i % 2 == 0);
  }
}

}  // namespace
}  // namespace kestravo
