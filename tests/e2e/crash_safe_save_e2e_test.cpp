// Saves cut short by SIGKILL at random moments: KESTRAVO.DAT and KESTRAVO.CFG
// are each always exactly the old or exactly the new content, KESTRAVO.CFG
// stays for its owner only, and a temporary file left behind stops neither
// the next start nor the next save.
//
// The saving program is save_loop (built with the tests), which saves again
// and again with the program's own WriteDirectoryFile and
// WriteConfiguration. It does nothing but save, so a kill at a random moment
// lands inside a save, at any of its steps: while the temporary file is
// written or synced, between the rename and the directory's sync, between
// the two files. Driving the real program would spend nearly all its time
// waiting for keys, and a kill would almost never cut a save.
//
// The moments of the kills come from a seed, printed with every run;
// KESTRAVO_CRASH_SEED=N runs the test again with seed N.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "config/config_file.h"
#include "directory/directory_file.h"
#include "e2e/e2e_run.h"
#include "e2e/save_contents.h"

extern char** environ;

namespace kestravo::test::e2e {
namespace {

constexpr int kKills = 150;
// Names the seed of the kills' moments, to run a failed test again with it.
constexpr char kSeedVariable[] = "KESTRAVO_CRASH_SEED";
constexpr char kDirectoryTemp[] = "KESTRAVO.TMP";
constexpr char kConfigTemp[] = "KESTRAVO.CFG.tmp";

// The bytes each content gives on disk, made by the same functions in a
// directory of their own.
struct Contents {
  std::string directory[2];
  std::string config[2];
};

Contents MakeContents() {
  Contents contents;
  const std::filesystem::path here = std::filesystem::current_path();
  const std::filesystem::path there = here / "reference";
  std::filesystem::create_directory(there);
  std::filesystem::current_path(there);
  for (int i = 0; i < 2; ++i) {
    const char which = i == 0 ? 'A' : 'B';
    WriteDirectoryFile(*SavedDirectory(which));
    WriteConfiguration(SavedConfiguration(which));
    contents.directory[i] = ReadFile(kDirectoryFile);
    contents.config[i] = ReadFile(kConfigFile);
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(there);
  return contents;
}

// 0 for A, 1 for B, -1 for anything else.
int WhichOf(const std::string bytes[2], const std::string& seen) {
  for (int i = 0; i < 2; ++i)
    if (seen == bytes[i]) return i;
  return -1;
}

// The helper, its standard output read line by line.
class Saver {
 public:
  Saver() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(KESTRAVO_SAVE_LOOP), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Saver() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }

  // The next line, "" when none came within a few seconds or it ended.
  std::string Line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[256];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // SIGKILL, and whether that is what ended it.
  bool Kill() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The seed named by kSeedVariable, or a fresh one when it is not set; false
// when it is set to anything but a whole number that fits.
bool ChooseSeed(unsigned& seed) {
  const char* given = std::getenv(kSeedVariable);
  if (given == nullptr || *given == '\0') {
    seed = std::random_device{}();
    return true;
  }
  const char* end = given + std::strlen(given);
  const auto [stop, problem] = std::from_chars(given, end, seed);
  return problem == std::errc() && stop == end;
}

mode_t ModeOrZero(const char* name) {
  struct stat st {};
  return ::lstat(name, &st) == 0 ? (st.st_mode & 07777) : 0;
}

class CrashSafeSave : public InTempDir {};

TEST_F(CrashSafeSave, KilledAnywhereInASaveEachFileIsTheOldOrTheNewOne) {
  const Contents contents = MakeContents();
  ASSERT_NE(contents.directory[0], contents.directory[1]);
  ASSERT_NE(contents.config[0], contents.config[1]);
  const int entries[2] = {3, kMaxEntries};
  const std::string users[2] = {SavedConfiguration('A').StarlinkUser,
                                SavedConfiguration('B').StarlinkUser};
  const std::set<std::string> allowed = {kDirectoryFile, kConfigFile, kDirectoryTemp, kConfigTemp};

  // The seed repeats the kills' delays; where in a save each lands still
  // depends on the machine's speed at the time.
  unsigned seed = 0;
  ASSERT_TRUE(ChooseSeed(seed)) << kSeedVariable << "=" << std::getenv(kSeedVariable)
                                << " is no seed: give a whole number from 0 to "
                                << std::numeric_limits<unsigned>::max();
  std::printf("The kills' seed is %u; %s=%u runs them again.\n", seed, kSeedVariable, seed);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (" + kSeedVariable + ")");
  std::mt19937 random(seed);

  // What the files held after the last kill: -1 before the first run.
  int directoryWas = -1;
  int configWas = -1;
  std::map<std::string, int> seen;
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const auto started = std::chrono::steady_clock::now();
    Saver saver;
    ASSERT_TRUE(saver.Started());
    // The next start reads what the kill left, leftovers and all.
    const std::string expectedStart =
        "entries=" + std::to_string(directoryWas < 0 ? 0 : entries[directoryWas]) +
        " user=" + (configWas < 0 ? "-" : users[configWas]);
    ASSERT_EQ(saver.Line(), expectedStart);
    ASSERT_EQ(saver.Line(), "saving") << "the first saves did not go through";
    // Anywhere in the next few rounds of saves, which took about as long as
    // the start and the first two rounds did.
    const auto firstRounds = std::chrono::steady_clock::now() - started;
    std::uniform_int_distribution<long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(firstRounds).count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_TRUE(saver.Kill());

    directoryWas = WhichOf(contents.directory, ReadFile(kDirectoryFile));
    configWas = WhichOf(contents.config, ReadFile(kConfigFile));
    ASSERT_GE(directoryWas, 0) << "KESTRAVO.DAT is neither the old nor the new directory";
    ASSERT_GE(configWas, 0) << "KESTRAVO.CFG is neither the old nor the new configuration";
    ASSERT_EQ(ModeOf(kConfigFile), 0600u);
    // A configuration cut short still holds passwords: for its owner only.
    if (FileExists(kConfigTemp)) {
      EXPECT_EQ(ModeOrZero(kConfigTemp), 0600u);
    }
    for (const std::string& name : DirectoryNames()) {
      EXPECT_TRUE(allowed.count(name) == 1) << name << " was left behind";
      if (name == kDirectoryTemp || name == kConfigTemp) ++seen[name + " left"];
    }
    ++seen[std::string("directory ") + (directoryWas == 0 ? "A" : "B")];
    ++seen[std::string("configuration ") + (configWas == 0 ? "A" : "B")];
  }
  // Otherwise the kills missed the saves, and proved nothing.
  for (const std::string& outcome :
       {std::string("directory A"), std::string("directory B"), std::string("configuration A"),
        std::string("configuration B"), std::string(kDirectoryTemp) + " left",
        std::string(kConfigTemp) + " left"}) {
    EXPECT_GT(seen[outcome], 0) << outcome << " never came out of " << kKills << " kills";
    RecordProperty(outcome, seen[outcome]);
  }
}

// The program itself, started where killed saves left both temporary files,
// reads both files and saves both again.
class CrashSafeSaveProgram : public EndToEnd {};

TEST_F(CrashSafeSaveProgram, LeftoverTemporaryFilesStopNeitherTheStartNorTheSaves) {
  const Contents contents = MakeContents();
  // One kill leaves at most one of them: the first is put aside until the
  // other has been left too.
  std::string directoryTempBytes;
  for (int kill = 1; kill <= kKills && !FileExists(kConfigTemp); ++kill) {
    Saver saver;
    ASSERT_TRUE(saver.Started());
    saver.Line();
    ASSERT_EQ(saver.Line(), "saving");
    std::this_thread::sleep_for(std::chrono::microseconds(kill * 37 % 3000));
    ASSERT_TRUE(saver.Kill());
    if (directoryTempBytes.empty() && FileExists(kDirectoryTemp)) {
      directoryTempBytes = ReadFile(kDirectoryTemp);
      std::filesystem::remove(kDirectoryTemp);
    }
    if (directoryTempBytes.empty()) std::filesystem::remove(kConfigTemp);
  }
  ASSERT_FALSE(directoryTempBytes.empty()) << "no kill left KESTRAVO.TMP behind";
  ASSERT_TRUE(FileExists(kConfigTemp)) << "no kill left KESTRAVO.CFG.tmp behind";
  WriteFile(kDirectoryTemp, directoryTempBytes);
  const int configWas = WhichOf(contents.config, ReadFile(kConfigFile));
  ASSERT_GE(configWas, 0);
  CopyMenuFile();

  TmuxSession tmux(Dir(), ProgramCommand());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(WaitForTitle(tmux));
  tmux.Send("Space");
  // The large directory keeps records beyond the list, and says so first.
  ASSERT_TRUE(tmux.WaitUntil([&] {
    const std::string screen = tmux.Capture();
    return screen.find("board 1 ") != std::string::npos ||
           screen.find("more than the list can show.") != std::string::npos;
  })) << tmux.Capture();
  if (tmux.Capture().find("more than the list can show.") != std::string::npos) {
    tmux.Send("Space");
    ASSERT_TRUE(tmux.WaitFor("board 1 ")) << tmux.Capture();
  }
  // The configuration saved as it stands, through the form.
  tmux.Send("End");
  tmux.Send("Up");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("ESC = Abort")) << tmux.Capture();
  for (int field = 0; field < 7; ++field) tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Is everything correct? [Y]")) << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitForGone("Kestravo Configuration Utility")) << tmux.Capture();
  // The first entry renamed and the directory saved.
  tmux.Send("Home");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Enter the Outdial City (25 Chars. Max.)")) << tmux.Capture();
  tmux.Type("Renamed after the kills");
  for (int field = 0; field < 4; ++field) tmux.Send("Enter");
  // Stored and sorted by name: in the large directory it may stand off the
  // first page, so the editor's going is what shows it done.
  ASSERT_TRUE(tmux.WaitForGone("Enter the Outdial City")) << tmux.Capture();
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save changed data? [Y/n] Y")) << tmux.Capture();
  tmux.Send("Enter");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 0);

  EXPECT_EQ(ReadFile(kConfigFile), contents.config[configWas]);
  EXPECT_EQ(ModeOf(kConfigFile), 0600u);
  EXPECT_NE(ReadFile(kDirectoryFile).find("Renamed after the kills"), std::string::npos);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{kConfigFile, kDirectoryFile, kMenuFile}));
}

}  // namespace
}  // namespace kestravo::test::e2e
