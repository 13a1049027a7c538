// Start-up run for real from a shell in a terminal: what it prints when it
// cannot go on, where that lands, and the terminal it hands back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/pty_pair.h"

namespace kestravo::test::e2e {
namespace {

// The program between two shell commands: text printed before it (ending
// in a line end, as a command typed at a shell does), its status after it,
// then a line read with the terminal's own echo.
std::string ShellAround(const std::string& programCommand) {
  return "printf 'before\\nprompt>\\n'; " + programCommand +
         "; echo \"status=$?\"; read line; echo \"got=$line\"";
}

// A line typed at the shell after the program comes back echoed and read
// whole: the terminal is in its ordinary mode again.
void ExpectShellWorks(TmuxSession& tmux) {
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.PaneFormat("#{cursor_flag}"), "1");
  tmux.Type("hello");
  tmux.Send("Enter");
  EXPECT_TRUE(tmux.WaitFor("\nhello\ngot=hello")) << tmux.Capture();
}

struct StartFailure {
  const char* name;
  bool withMenuFile;
  const char* arguments;
  std::vector<std::string> environment;
  // The lines from the one printed before the program to its status.
  const char* expectedLines;
};

void PrintTo(const StartFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class StartUpFailureEndToEnd : public EndToEnd,
                               public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartUpFailureEndToEnd, MessageStaysWithTheShellOutputAndTheShellWorks) {
  const StartFailure& failure = GetParam();
  if (failure.withMenuFile) CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  const std::set<std::string> namesBefore = DirectoryNames();

  TmuxSession tmux(Dir(), ShellAround(ProgramCommand(failure.arguments)), failure.environment);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(screen.rfind("before\n", 0), 0u) << screen;
  EXPECT_NE(screen.find(failure.expectedLines), std::string::npos) << screen;
  EXPECT_EQ(screen.find("HIT ANY KEY"), std::string::npos) << screen;
  ExpectShellWorks(tmux);
  // It stopped before touching any file: not even the empty directory file.
  EXPECT_EQ(DirectoryNames(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartUpFailureEndToEnd,
    ::testing::Values(
        // Printed as plain output where the cursor stood, the screen kept.
        StartFailure{"MenuFileMissing",
                     false,
                     "",
                     {},
                     "before\nprompt>\nCannot find KESTRAVO.MNU!\nAborting.....\nKestravo "
                     "reads its files in the current folder"},
        // Shown on the program's own screen, then printed again once the
        // terminal is back, so it can still be read, with what went wrong.
        StartFailure{
            "PortDoesNotOpen",
            true,
            "dial",
            {"KESTRAVO_COM1=/nonexistent"},
            "ERROR OPENING COM PORT!\n"
            "COM1: stands for /nonexistent (KESTRAVO_COM1), which cannot be opened: No such\n"
            "file or directory. Check that the device is there (an adapter plugged in) and\n"
            "that KESTRAVO_COM1 names it, for example KESTRAVO_COM1=/dev/ttyUSB0.\n"
            "status=1\n"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

// A data file's name taken by a FIFO (which would block open() for ever
// without a writer) or by a link to a terminal device (which would block
// read()): the program says what stands there and ends, leaving it alone.
struct NotAFile {
  const char* name;
  const char* file;
  bool fifo;  // else a link to a pseudo-terminal
  bool withConfig;
  const char* keys;  // sent when the title screen shows, "" when none is needed
  const char* expectedLines;
};

void PrintTo(const NotAFile& notAFile, std::ostream* out) {
  *out << notAFile.name;
}

class NotAFileEndToEnd : public EndToEnd, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileEndToEnd, ProgramNamesWhatStandsThereAndEnds) {
  const NotAFile& c = GetParam();
  if (std::string(c.file) != kMenuFile) CopyMenuFile();
  if (c.withConfig) WriteFile(kConfigFile, kValidConfig);
  PtyPair terminal(80, 25);  // what stands there instead of the file, when not a FIFO
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(c.file, 0644), 0);
  } else {
    ASSERT_TRUE(terminal.Ok());
    ASSERT_EQ(::symlink(terminal.SlaveName().c_str(), c.file), 0);
  }

  TmuxSession tmux(Dir(), ShellAround(ProgramCommand()));
  ASSERT_TRUE(tmux.Started());
  if (*c.keys != '\0') {
    ASSERT_TRUE(WaitForTitle(tmux));
    tmux.Send(c.keys);
  }
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find(c.expectedLines), std::string::npos) << screen;
  ExpectShellWorks(tmux);
  struct stat st {};
  ASSERT_EQ(::lstat(c.file, &st), 0);
  EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, NotAFileEndToEnd,
    ::testing::Values(
        NotAFile{"MenuFileIsAFifo", kMenuFile, true, true, "",
                 "KESTRAVO.MNU is a FIFO, not a regular file. Put the KESTRAVO.MNU that comes "
                 "with\nKestravo in its place.\nAborting.....\nstatus=1\n"},
        NotAFile{"ConfigurationIsAFifo", kConfigFile, true, false, "",
                 "KESTRAVO.CFG is a FIFO, not a regular file. Remove it or move it away, then\n"
                 "start Kestravo again.\nstatus=1\n"},
        NotAFile{"ConfigurationIsATerminal", kConfigFile, false, false, "",
                 "KESTRAVO.CFG is a character device, not a regular file. Remove it or move it\n"
                 "away, then start Kestravo again.\nstatus=1\n"},
        NotAFile{"DirectoryIsAFifo", kDirectoryFile, true, true, "Space",
                 "KESTRAVO.DAT is a FIFO, not a regular file. Remove it or move it away, then\n"
                 "start Kestravo again.\nstatus=1\n"}),
    [](const ::testing::TestParamInfo<NotAFile>& info) { return info.param.name; });

class StartUpEndToEnd : public EndToEnd {};

// The dialer shows the form only while it has no usable configuration, so
// leaving it must leave the program, or the form would come back for ever.
TEST_F(StartUpEndToEnd, DialerWithoutAConfigurationEndsOnEscSayingWhatToDo) {
  CopyMenuFile();
  const std::set<std::string> namesBefore = DirectoryNames();
  TmuxSession tmux(Dir(), ShellAround(ProgramCommand("dial")));
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("ESC = Abort")) << tmux.Capture();
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  // Broken between words at the terminal's width.
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find(
                "prompt>\n"
                "The dialer needs a usable KESTRAVO.CFG, and the form was left without saving\n"
                "one.\n"
                "Run kestravo without arguments to set it up, or run kestravo dial again and fill\n"
                "in the form.\n"
                "status=1\n"),
            std::string::npos)
      << screen;
  ExpectShellWorks(tmux);
  EXPECT_EQ(DirectoryNames(), namesBefore);
}

// A terminal too small for the screen: the kit's own message on standard
// output, then the program's explanation on standard error, broken between
// words at the terminal's width (60 here) rather than cut by the terminal.
TEST_F(StartUpEndToEnd, TooSmallATerminalIsExplainedOnStandardErrorInWholeWords) {
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  TmuxSession tmux(Dir(), "stty cols 60 rows 24; " + ShellAround(ProgramCommand()) + "; " +
                              ProgramCommand() + " 2> /dev/null; echo \"quiet=$?\"; read line");
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("quiet=")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("prompt>\nNot a supported video mode.\n"
                        "Kestravo needs a terminal of at least 80 x 25; this one is\n"
                        "60 x 24. Make the window larger (most terminals open at 80 x\n"
                        "24) and start again.\nstatus=1\n"),
            std::string::npos)
      << screen;
  // Without standard error only the kit's message is left.
  EXPECT_NE(screen.find("got=\nNot a supported video mode.\nquiet=1\n"), std::string::npos)
      << screen;
}

TEST_F(StartUpEndToEnd, NoConfigurationOpensTheUtilityThenTheListAndTheTerminalComesBack) {
  CopyMenuFile();
  TmuxSession tmux(Dir(), ShellAround(ProgramCommand()));
  ASSERT_TRUE(tmux.Started());

  ASSERT_TRUE(tmux.WaitFor(" Kestravo Configuration Utility")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("ESC = Abort")) << tmux.Capture();
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "1");
  // The heading, white on blue, over row 2 from column 25.
  const Cells cells = tmux.CaptureCells();
  EXPECT_EQ(CellText(cells, 2, 25, 32), " Kestravo Configuration Utility ");
  EXPECT_TRUE(CellsInColours(cells, 2, 25, 32, 15, 1));
  std::string screen = tmux.Capture();
  // No title first; every field empty but the control code.
  EXPECT_EQ(screen.find("HIT ANY KEY"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("before"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Enter COM Port (COM1: or COM2:)........       "), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Enter Control Code (X,I,V,IV,N)........ N "), std::string::npos) << screen;

  // Left with Esc: the list follows, still without the title.
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_EQ(screen.find("HIT ANY KEY"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Kestravo Configuration Utility"), std::string::npos) << screen;

  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  // The program's screens are gone and the shell's output is back, the
  // status following on the line where the cursor stood.
  screen = tmux.Capture();
  EXPECT_EQ(screen.rfind("before\nprompt>\nstatus=0\n", 0), 0u) << screen;
  ExpectShellWorks(tmux);

  EXPECT_FALSE(FileExists(kConfigFile));  // left with Esc: nothing written
  EXPECT_EQ(ReadFile(kDirectoryFile), "");
  EXPECT_TRUE(FileExists(kDirectoryFile));
}

}  // namespace
}  // namespace kestravo::test::e2e
