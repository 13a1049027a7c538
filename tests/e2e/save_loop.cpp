// The saving program of the crash-safe save test (crash_safe_save_e2e_test):
// in the current directory it saves KESTRAVO.DAT and KESTRAVO.CFG again and
// again, with the very WriteDirectoryFile and WriteConfiguration that the
// program uses, alternating between the two contents of save_contents.h,
// until it is killed. A loop of nothing but saves is what makes a kill at a
// random moment land inside a save, at any step of it.
//
// Before the first save it reads both files back with LoadDirectory and
// ReadConfiguration, as the program does at its start, and prints what it
// found:  "entries=N user=NAME\n"  (user=- when the configuration was not
// accepted); then "saving\n" once the first round of saves is done.
//
//   save_loop

#include <cstdio>

#include "config/config_file.h"
#include "directory/directory_file.h"
#include "e2e/save_contents.h"

int main() {
  using namespace kestravo;
  {
    auto loaded = std::make_unique<DirectoryTables>();
    LoadDirectory(*loaded);
    ConfigValues config;
    std::string prefix;
    const bool accepted = ReadConfiguration(config, prefix);
    std::printf("entries=%d user=%s\n", loaded->EntryCount,
                accepted ? config.StarlinkUser.c_str() : "-");
    std::fflush(stdout);
  }
  const auto directoryA = test::e2e::SavedDirectory('A');
  const auto directoryB = test::e2e::SavedDirectory('B');
  const ConfigValues configA = test::e2e::SavedConfiguration('A');
  const ConfigValues configB = test::e2e::SavedConfiguration('B');
  for (long round = 0;; ++round) {
    const bool b = round % 2 == 0;
    WriteDirectoryFile(b ? *directoryB : *directoryA);
    WriteConfiguration(b ? configB : configA);
    if (round == 1) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  }
}
