// Every file of every fuzz target's corpus, run through the same check the
// fuzzer runs, so that what fuzzing once found stays found.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

struct Target {
  std::string name;
  fuzz::CheckFunction check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a parameter by its name
// instead of dumping the struct's bytes.
void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

const std::vector<Target>& Targets() {
  // Each line of targets.def expands to one initializer, pairing the name as text with the
  // function in fuzz. The list is built on the first call, so it does not depend on the order of
  // static initialization.
  static const std::vector<Target> targets = {
#define KESTRAVO_FUZZ_TARGET(name, function) {#name, fuzz::function},
#include "fuzz/targets.def"
#undef KESTRAVO_FUZZ_TARGET
  };
  return targets;
}

const fs::path kFuzzDir = fs::path(KESTRAVO_SOURCE_DIR) / "fuzz";

// Lists regular files directly in the directory, without descending. A directory that cannot be
// opened yields an empty list rather than an exception, so callers must check for that. Sorting
// gives a fixed replay order, which directory iteration does not promise.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    if (entry.is_regular_file(error)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CorpusReplay : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    // ADD_FAILURE records the message without leaving the test, so one bad file does not stop the
    // replay of the rest.
    fuzz::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  }
  void TearDown() override { fuzz::SetFailureHandler(nullptr); }
};

TEST_P(CorpusReplay, EveryFileHoldsEveryProperty) {
  const Target& target = GetParam();
  const std::vector<fs::path> files = FilesIn(kFuzzDir / "corpus" / target.name);
  // Without this, a missing or empty corpus would pass with nothing checked.
  ASSERT_FALSE(files.empty()) << "no corpus for " << target.name;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = Bytes(file);
    target.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(Targets()),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique, which binds the names in targets.def.
                           return info.param.name;
                         });

// A target's source, its line in targets.def and its corpus go together: a
// source that no line names would never be fuzzed or replayed, a corpus
// without its target never run.
TEST(FuzzTargets, EverySourceIsListedAndEveryCorpusBelongsToATarget) {
  std::set<std::string> listed;
  for (const Target& target : Targets()) listed.insert(target.name);
  const std::string suffix = "_fuzz.cpp";
  for (const fs::path& file : FilesIn(kFuzzDir)) {
    const std::string name = file.filename().string();
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const std::string stem = name.substr(0, name.size() - suffix.size());
    // One source may hold several targets: line_fuzz.cpp has the stem "line", which matches "line"
    // and "line_utf8" but not "linear".
    const bool named = std::any_of(listed.begin(), listed.end(), [&](const std::string& target) {
      return target == stem || target.starts_with(stem + "_");
    });
    EXPECT_TRUE(named) << name << " holds no target of fuzz/targets.def";
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzDir / "corpus", error))
    EXPECT_EQ(listed.count(entry.path().filename().string()), 1u)
        << "fuzz/corpus/" << entry.path().filename().string() << " belongs to no target";
  // If the corpus directory cannot be opened, the loop runs zero times; only this check then
  // fails.
  EXPECT_FALSE(error) << error.message();
}

}  // namespace
}  // namespace kestravo
