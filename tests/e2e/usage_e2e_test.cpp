// --help (or -h) and --version run for real from a shell in a terminal: they answer
// on standard output and touch nothing, not the terminal's modes, not the
// serial line, not a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"

namespace kestravo::test::e2e {
namespace {

class UsageEndToEnd : public EndToEnd {};

// Whether stty has written the whole of the settings' file: the shell makes
// the file before stty writes to it.
bool SettingsWritten(const char* file) {
  const std::string settings = ReadFile(file);
  return !settings.empty() && settings.back() == '\n';
}

TEST_F(UsageEndToEnd, HelpAndVersionAnswerAndLeaveTheTerminalTheLineAndTheFilesAlone) {
  struct Case {
    const char* word;
    std::string answer;  // a line it must print
  };
  const std::vector<Case> cases = {
      {"--help", "Usage: kestravo               the maintenance facility"},
      {"-h", "Usage: kestravo               the maintenance facility"},
      {"--version", "kestravo 1.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The line the program would open: a FIFO, opened here for reading, sees
    // a hang-up once a writer has come and gone, so an open shows even when
    // nothing is written. Without a menu file or a configuration, anything
    // that went further than answering would fail or write one.
    ASSERT_EQ(::mkfifo("line", 0600), 0);
    const int reader = ::open("line", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::set<std::string> namesBefore = DirectoryNames();

    // The shell stays (read) so that tmux keeps what it printed: a pane whose
    // command ends at once can lose its last output.
    const std::string command =
        "stty -g > stty.before; " + ProgramCommand(c.word) +
        " > answer.txt; echo \"status=$?\"; stty -g > stty.after; read line";
    TmuxSession tmux(Dir(), command,
                     {"KESTRAVO_COM1=" + Dir() + "/line", "KESTRAVO_COM2=" + Dir() + "/line"});
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(tmux.WaitFor("status=0")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitUntil([] { return SettingsWritten("stty.after"); }));
    EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");

    EXPECT_NE(ReadFile("answer.txt").find(c.answer), std::string::npos) << ReadFile("answer.txt");
    EXPECT_EQ(ReadFile("stty.before"), ReadFile("stty.after"));
    pollfd watched{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&watched, 1, 0), 0) << "the line was opened";
    ::close(reader);
    std::set<std::string> namesAfter = DirectoryNames();
    for (const char* made : {"answer.txt", "stty.before", "stty.after"}) namesAfter.erase(made);
    EXPECT_EQ(namesAfter, namesBefore);
    for (const char* made : {"answer.txt", "stty.before", "stty.after", "line"}) ::unlink(made);
  }
}

// An option the program does not know is refused as serial programs refuse
// one: the usage on standard error, status 2, and nothing opened, with the
// program's files all there for it to go further if it did.
TEST_F(UsageEndToEnd, AnUnknownOptionIsRefusedWithTheUsageAndOpensNothing) {
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  for (const char* word : {"--bogus", "-v", "--verison", "dial --then"}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(::mkfifo("line", 0600), 0);
    const int reader = ::open("line", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::set<std::string> namesBefore = DirectoryNames();
    const std::string command = "stty -g > stty.before; " + ProgramCommand(word) +
                                " > out.txt 2> err.txt; echo \"status=$?\"; stty -g > stty.after; "
                                "read line";
    TmuxSession tmux(Dir(), command, {"KESTRAVO_COM1=" + Dir() + "/line"});
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("status=" + std::to_string(kStatusRefused)), std::string::npos)
        << tmux.Capture();
    ASSERT_TRUE(tmux.WaitUntil([] { return SettingsWritten("stty.after"); }));
    EXPECT_EQ(ReadFile("out.txt"), "");
    const std::string err = ReadFile("err.txt");
    EXPECT_EQ(err.rfind("kestravo: ", 0), 0u) << err;
    EXPECT_NE(err.find("Usage: kestravo"), std::string::npos) << err;
    EXPECT_EQ(ReadFile("stty.before"), ReadFile("stty.after"));
    EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");
    pollfd watched{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 0), 0) << "the line was opened";
    ::close(reader);
    std::set<std::string> namesAfter = DirectoryNames();
    for (const char* made : {"out.txt", "err.txt", "stty.before", "stty.after"})
      namesAfter.erase(made);
    EXPECT_EQ(namesAfter, namesBefore);
    for (const char* made : {"out.txt", "err.txt", "stty.before", "stty.after", "line"})
      ::unlink(made);
  }
}

// The check above would not notice an open if a FIFO could not show one:
// the same check, with the program really opening the line.
TEST_F(UsageEndToEnd, TheFifoCheckSeesTheDialerOpenTheLine) {
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  ASSERT_EQ(::mkfifo("line", 0600), 0);
  const int reader = ::open("line", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TmuxSession tmux(Dir(), ProgramCommand("dial") + "; echo \"status=$?\"; sleep 5",
                   {"KESTRAVO_COM1=" + Dir() + "/line"});
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  pollfd watched{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&watched, 1, 0), 1);
  EXPECT_NE(watched.revents & POLLHUP, 0);
  ::close(reader);
}

}  // namespace
}  // namespace kestravo::test::e2e
