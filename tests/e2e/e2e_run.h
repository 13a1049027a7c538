// What the end-to-end tests share: a fresh directory per test that skips when
// tmux is missing, the program's command line, the files it starts from, a
// record of a file to tell whether the program touched it, and the steps
// every session takes: past the title, into the services menu, the status
// the shell shows at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace kestravo::test::e2e {

inline constexpr char kDirectoryFile[] = "KESTRAVO.DAT";
inline constexpr char kConfigFile[] = "KESTRAVO.CFG";
inline constexpr char kMenuFile[] = "KESTRAVO.MNU";

// The exit statuses the manual page documents.
inline constexpr int kStatusCallUp = 0;      // the dialer ended with a call up
inline constexpr int kStatusRefused = 2;     // the command line was refused
inline constexpr int kStatusNoCall = 3;      // the dialer ended without a call
inline constexpr int kStatusNotFound = 127;  // --then's program is not there

// Seven lines, each ended by CR LF, as a person might have written them.
inline const std::string kValidConfig = "COM1:\r\n2400\r\nGUEST\r\nPW\r\nN\r\nGUEST\r\nGPW\r\n";

inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The program as a shell command, with `arguments` appended as they stand.
inline std::string ProgramCommand(const std::string& arguments = "") {
  std::string command = ShellQuote(KESTRAVO_BINARY);
  if (!arguments.empty()) command += " " + arguments;
  return command;
}

// A captured screen with the lines the terminal wrapped at column 80 joined
// again, so that a long message can be looked for whole.
inline std::string Unwrapped(const std::string& screen) {
  std::string out;
  size_t start = 0;
  while (start <= screen.size()) {
    const size_t end = std::min(screen.find('\n', start), screen.size());
    out.append(screen, start, end - start);
    if (end < screen.size() && end - start != 80) out += '\n';
    start = end + 1;
  }
  return out;
}

// The text with every run of blanks and line ends made one blank, so that a
// message is found however the terminal or the program broke its lines.
inline std::string Words(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

using Cells = std::vector<std::vector<CapturedCell>>;

// `length` cells of screen row `row` from column `col` (all counted from 1).
inline std::string CellText(const Cells& cells, int row, int col, int length) {
  std::string out;
  if (row < 1 || row > static_cast<int>(cells.size())) return out;
  for (int c = col; c < col + length && c <= static_cast<int>(cells[row - 1].size()); ++c)
    out += cells[row - 1][c - 1].text;
  return out;
}

// Whether `length` cells from row `row`, column `col` all show `foreground`
// on `background`.
inline bool CellsInColours(const Cells& cells, int row, int col, int length, int foreground,
                           int background) {
  if (row < 1 || row > static_cast<int>(cells.size())) return false;
  for (int c = col; c < col + length; ++c) {
    if (c < 1 || c > static_cast<int>(cells[row - 1].size())) return false;
    const CapturedCell& cell = cells[row - 1][c - 1];
    if (cell.foreground != foreground || cell.background != background) return false;
  }
  return true;
}

// The names in the current directory.
inline std::set<std::string> DirectoryNames() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

// The title's prompt.
inline constexpr char kTitlePrompt[] = "HIT ANY KEY TO CONTINUE";

// The menu the title leads to: the dialer's (started with an argument) or
// the maintenance facility's list.
enum class FirstMenu { Dialer, Maintenance };

inline const char* MenuWord(FirstMenu menu) {
  return menu == FirstMenu::Dialer ? "BEGIN DIALING" : "ADD A NEW BBS";
}

// Waits, within the session's budget, until the title asks for a key; a
// failure shows the screen.
inline ::testing::AssertionResult WaitForTitle(const TmuxSession& tmux) {
  if (tmux.WaitFor(kTitlePrompt)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no title (\"" << kTitlePrompt << "\") came:\n"
                                       << tmux.Capture();
}

// The start every session makes: the title, a space, and then the menu the
// program was started for. A failure says which did not come and shows the
// screen.
inline ::testing::AssertionResult PassTheTitle(TmuxSession& tmux, FirstMenu menu) {
  ::testing::AssertionResult title = WaitForTitle(tmux);
  if (!title) return title;
  tmux.Send("Space");
  if (tmux.WaitFor(MenuWord(menu))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no menu (\"" << MenuWord(menu) << "\") came after the title:\n"
         << tmux.Capture();
}

// From the dial menu into the network's services menu (the line above the
// menu's last), until the menu file's closed service is shown.
inline ::testing::AssertionResult OpenTheServicesMenu(TmuxSession& tmux) {
  tmux.Send("End");
  tmux.Send("Up");
  tmux.Send("Enter");
  if (tmux.WaitFor("Closed service")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no services menu came:\n" << tmux.Capture();
}

// The status the shell shows after the program ("status=N", echoed by the
// session's command), once shown; -1, and a failure, when it is not.
inline int ShownStatus(const TmuxSession& tmux, int timeoutMs = 20000) {
  EXPECT_TRUE(tmux.WaitFor("status=", timeoutMs)) << tmux.Capture();
  const std::string screen = tmux.Capture();
  const size_t at = screen.find("status=");
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 7);
}

// A device made ready for ser2net as the README has it: HUPCL cleared, so
// that ser2net's putting back of the settings at its close keeps DTR up.
inline ::testing::AssertionResult ClearHangUpOnClose(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ::testing::AssertionFailure() << device << " could not be opened";
  termios t{};
  bool done = tcgetattr(fd, &t) == 0;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  done = done && tcsetattr(fd, TCSANOW, &t) == 0;
  close(fd);
  if (done) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "HUPCL could not be cleared on " << device;
}

class EndToEnd : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }

  // The shipped menu file, which the build writes into its run directory.
  static void CopyMenuFile() {
    const std::string bytes = ReadFile(std::string(KESTRAVO_BINARY_DIR) + "/run/" + kMenuFile);
    ASSERT_FALSE(bytes.empty()) << "the build has not written run/" << kMenuFile;
    WriteFile(kMenuFile, bytes);
  }

  // Runs one of the build's tools in the current directory.
  static void RunTool(const std::string& tool) {
    const std::string command =
        ShellQuote(std::string(KESTRAVO_TOOLS_DIR) + "/" + tool) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << tool << " did not run; build the tools";
  }
};

}  // namespace kestravo::test::e2e
