// The program ended by a signal in each of its screens, run for real in a
// terminal: the terminal's modes as the shell had them (stty -g read before
// and after), every file whole, the serial device given back, and a status
// that names the signal. Then a job-control stop and the continue after it.
//
// The table is one row per screen, with the one function that reaches it
// from the start; a state of the dialer is one more row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/pty_pair.h"

namespace kestravo::test::e2e {
namespace {

// The test's own notes (the program's pid, the terminal's modes) live in a
// folder of their own beside the program's files.
constexpr char kProbe[] = "probe";

// The program in a shell that notes the terminal's modes before and after
// it, and ends with the program's own status.
std::string ProbedCommand(const std::string& arguments) {
  return std::string("ulimit -c 0; stty -g > ") + kProbe + "/stty.before; sh -c 'echo $$ > " +
         kProbe + "/pid; exec " + ProgramCommand(arguments) + "'; status=$?; stty -g > " + kProbe +
         "/stty.after; exit $status";
}

// The device the dialer opens as COM1: the test holds the other side, set
// as a fresh serial device often is: the given-back device must have HUPCL
// cleared, or closing it would drop DTR.
class LinePty : public PtyPair {
 public:
  LinePty() : PtyPair(PtyStart::kFreshDevice) { CloseSlave(); }
  // What the network says, as the dialer will read it.
  void Say(const std::string& text) const {
    if (Master() >= 0 && write(Master(), text.data(), text.size()) < 0) return;
  }
};

bool ReachTitle(TmuxSession& tmux, const LinePty&) {
  return static_cast<bool>(WaitForTitle(tmux));
}

bool ReachMaintenanceList(TmuxSession& tmux, const LinePty&) {
  return static_cast<bool>(PassTheTitle(tmux, FirstMenu::Maintenance));
}

bool ReachEntryEditor(TmuxSession& tmux, const LinePty& line) {
  if (!ReachMaintenanceList(tmux, line)) return false;
  tmux.Send("Home");
  tmux.Send("Enter");
  return tmux.WaitFor("Enter the Outdial City (25 Chars. Max.)");
}

// An entry changed and stored, then the list left: the question waits.
bool ReachSaveQuestion(TmuxSession& tmux, const LinePty& line) {
  if (!ReachEntryEditor(tmux, line)) return false;
  tmux.Type("Signal Board");
  for (int field = 0; field < 4; ++field) tmux.Send("Enter");
  if (!tmux.WaitFor("Signal Board ")) return false;
  tmux.Send("Escape");
  return tmux.WaitFor("Save changed data? [Y/n] Y");
}

bool ReachConfigurationForm(TmuxSession& tmux, const LinePty& line) {
  if (!ReachMaintenanceList(tmux, line)) return false;
  tmux.Send("End");
  tmux.Send("Up");
  tmux.Send("Enter");
  return tmux.WaitFor("ESC = Abort");
}

bool ReachDialMenu(TmuxSession& tmux, const LinePty&) {
  return static_cast<bool>(PassTheTitle(tmux, FirstMenu::Dialer));
}

bool ReachSortMenu(TmuxSession& tmux, const LinePty& line) {
  if (!ReachDialMenu(tmux, line)) return false;
  for (const char* key : {"End", "Up", "Up", "Enter"}) tmux.Send(key);
  return tmux.WaitFor("Sort by Outdial City");
}

bool ReachServicesMenu(TmuxSession& tmux, const LinePty& line) {
  if (!ReachDialMenu(tmux, line)) return false;
  for (const char* key : {"End", "Up", "Enter"}) tmux.Send(key);
  return tmux.WaitFor("A closed service");
}

// The first board marked and dialed: the sequence shows the line and waits
// for the network's answer.
bool ReachAwaitingResult(TmuxSession& tmux, const LinePty& line) {
  if (!ReachDialMenu(tmux, line)) return false;
  for (const char* key : {"Enter", "End", "Enter"}) tmux.Send(key);
  return tmux.WaitFor("Dialing Blue Mesa Exchange in DENVER");
}

// The call failed: the sequence waits for the network's prompt.
bool ReachAwaitingPrompt(TmuxSession& tmux, const LinePty& line) {
  if (!ReachAwaitingResult(tmux, line)) return false;
  line.Say("\r\nCall failed: busy\r\n");
  return tmux.WaitFor("Call failed: busy");
}

struct ScreenRow {
  const char* name;
  const char* arguments;  // "" for the maintenance facility
  bool line;              // COM1 is a pseudo-terminal, to be given back
  bool (*reach)(TmuxSession&, const LinePty&);
};

void PrintTo(const ScreenRow& row, std::ostream* out) {
  *out << row.name;
}

const ScreenRow kScreens[] = {
    {"Title", "", false, ReachTitle},
    {"MaintenanceList", "", false, ReachMaintenanceList},
    {"EntryEditor", "", false, ReachEntryEditor},
    {"SaveQuestion", "", false, ReachSaveQuestion},
    {"ConfigurationForm", "", false, ReachConfigurationForm},
    {"DialMenu", "dial", true, ReachDialMenu},
    {"SortMenu", "dial", true, ReachSortMenu},
    {"ServicesMenu", "dial", true, ReachServicesMenu},
    {"AwaitingResult", "dial", true, ReachAwaitingResult},
    {"AwaitingPrompt", "dial", true, ReachAwaitingPrompt},
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The shell's name for a signal, for the test's name.
std::string SignalName(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return std::to_string(sig);
  }
}

class SignalEndToEnd : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped()) return;
    CopyMenuFile();
    RunTool("make_example_directory");
    RunTool("make_example_config");
    WriteFile("STARLINK.MNU", ReadFile(std::string(KESTRAVO_SOURCE_DIR) + "/data/STARLINK.MNU"));
    std::filesystem::create_directory(kProbe);
  }

  static pid_t ProgramPid(TmuxSession& tmux) {
    std::string text;
    tmux.WaitUntil([&] {
      text = ReadFile(std::string(kProbe) + "/pid");
      return !text.empty() && text.back() == '\n';
    });
    return static_cast<pid_t>(std::atoi(text.c_str()));
  }
};

class SignalInEveryScreen : public SignalEndToEnd,
                            public ::testing::WithParamInterface<std::tuple<ScreenRow, int>> {};

TEST_P(SignalInEveryScreen, TerminalFilesAndLineComeBackAndTheStatusNamesTheSignal) {
  const ScreenRow& screen = std::get<0>(GetParam());
  const int sig = std::get<1>(GetParam());
  LinePty line;
  std::vector<std::string> environment;
  termios lineBefore{};
  if (screen.line) {
    ASSERT_TRUE(line.Ok());
    environment.push_back("KESTRAVO_COM1=" + line.SlaveName());
    lineBefore = line.Settings();
  }
  const FileStamp directoryBefore = Stamp(kDirectoryFile);
  const FileStamp configBefore = Stamp(kConfigFile);
  const std::set<std::string> namesBefore = DirectoryNames();

  TmuxSession tmux(Dir(), ProbedCommand(screen.arguments), environment);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(screen.reach(tmux, line)) << tmux.Capture();
  const pid_t pid = ProgramPid(tmux);
  ASSERT_GT(pid, 0);
  if (screen.line) {
    // Taken over: raw, at the configuration's speed.
    const termios taken = line.Settings();
    EXPECT_EQ(cfgetospeed(&taken), static_cast<speed_t>(B2400));
    EXPECT_EQ(taken.c_lflag & ICANON, 0u);
  }

  ASSERT_EQ(kill(pid, sig), 0);
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 128 + sig);

  const std::string before = ReadFile(std::string(kProbe) + "/stty.before");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(ReadFile(std::string(kProbe) + "/stty.after"), before);
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");
  EXPECT_TRUE(Stamp(kDirectoryFile) == directoryBefore);
  EXPECT_TRUE(Stamp(kConfigFile) == configBefore);
  EXPECT_EQ(DirectoryNames(), namesBefore);
  if (screen.line) {
    termios expected = lineBefore;
    expected.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    EXPECT_TRUE(SameSettings(line.Settings(), expected))
        << "the device was left with other settings than it had";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SignalInEveryScreen,
                         ::testing::Combine(::testing::ValuesIn(kScreens),
                                            ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT)),
                         [](const ::testing::TestParamInfo<std::tuple<ScreenRow, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  SignalName(std::get<1>(info.param));
                         });

// An interactive shell with job control, so that the program can be stopped
// and brought back with fg as a user would.
class JobControlEndToEnd : public SignalEndToEnd {
 protected:
  // (A capture leaves out the blank after it.)
  static constexpr char kPrompt[] = "shell>";

  // Starts the program from the shell; false when it did not reach the title.
  bool StartFromTheShell(TmuxSession& tmux) {
    if (!tmux.WaitFor(kPrompt)) return false;
    Shell(tmux, std::string("stty -g > ") + kProbe + "/stty.before; sh -c 'echo $$ > " + kProbe +
                    "/pid; exec " + ProgramCommand() + "'");
    if (!WaitForTitle(tmux)) return false;
    title_ = tmux.Capture();
    pid_ = ProgramPid(tmux);
    return pid_ > 0;
  }
  static void Shell(TmuxSession& tmux, const std::string& line) {
    tmux.Type(line);
    tmux.Send("Enter");
  }
  // The terminal's modes as `stty -g` gives them at the shell's prompt.
  static std::string ShellModes(TmuxSession& tmux, const std::string& name) {
    const std::string path = std::string(kProbe) + "/" + name;
    Shell(tmux, "stty -g > " + path + ".new && mv " + path + ".new " + path);
    tmux.WaitUntil([&] { return FileExists(path); });
    return ReadFile(path);
  }
  // The program goes on: a key is read at once, as raw mode gives it.
  static void ExpectTheProgramGoesOnAndEnds(TmuxSession& tmux) {
    tmux.Send("Space");
    EXPECT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();
    tmux.Send("Escape");
    EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.PaneFormat("#{alternate_on}") == "0"; }));
  }

  std::string title_;
  pid_t pid_ = -1;
};

TEST_F(JobControlEndToEnd, AStopGivesTheShellItsTerminalAndFgTakesItBackDrawingAll) {
  TmuxSession tmux(Dir(), "PS1='shell> ' exec sh -i");
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(StartFromTheShell(tmux)) << tmux.Capture();
  const std::string before = ReadFile(std::string(kProbe) + "/stty.before");
  ASSERT_FALSE(before.empty());

  ASSERT_EQ(kill(pid_, SIGTSTP), 0);
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Capture();
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(ShellModes(tmux, "stty.stopped"), before);

  // The shell's screen is gone: every cell of the title is drawn again.
  Shell(tmux, "fg");
  EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.Capture() == title_; })) << tmux.Capture();
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "1");
  ExpectTheProgramGoesOnAndEnds(tmux);
  EXPECT_EQ(ShellModes(tmux, "stty.after"), before);
}

TEST_F(JobControlEndToEnd, AContinueAfterAStopThatCannotBeCaughtDrawsAll) {
  TmuxSession tmux(Dir(), "PS1='shell> ' exec sh -i");
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(StartFromTheShell(tmux)) << tmux.Capture();
  const std::string before = ReadFile(std::string(kProbe) + "/stty.before");

  // SIGSTOP leaves the terminal raw, and the shell writes over the screen.
  ASSERT_EQ(kill(pid_, SIGSTOP), 0);
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Capture() != title_; })) << tmux.Capture();
  // Typed blind: the terminal neither echoes nor turns Enter into a line end.
  tmux.Type("fg");
  tmux.Send("C-j");
  EXPECT_TRUE(tmux.WaitUntil([&] { return tmux.Capture() == title_; })) << tmux.Capture();
  ExpectTheProgramGoesOnAndEnds(tmux);
  EXPECT_EQ(ShellModes(tmux, "stty.after"), before);
}

}  // namespace
}  // namespace kestravo::test::e2e
