// The maintenance facility run for real in a terminal: keys typed into it,
// its screens read back, and the files it leaves behind checked byte by byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/e2e_run.h"

namespace kestravo::test::e2e {
namespace {

// The directory list's lines start in screen column 14.
constexpr int kListTextColumn = 14;

std::string Pad(const std::string& text, size_t width) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

// The screen row whose list line begins with `text`, 0 when none does.
int ListRowOf(const Cells& cells, const std::string& text) {
  for (int row = 1; row <= static_cast<int>(cells.size()); ++row)
    if (CellText(cells, row, kListTextColumn, static_cast<int>(text.size())) == text) return row;
  return 0;
}

// The shipped menu file draws the lists white on blue with a black-on-cyan bar.
bool BarOn(const Cells& cells, int row) {
  if (row == 0) return false;
  const CapturedCell& cell = cells[row - 1][kListTextColumn - 1];
  return cell.foreground == 0 && cell.background == 3;
}

bool PlainListLine(const Cells& cells, int row) {
  if (row == 0) return false;
  const CapturedCell& cell = cells[row - 1][kListTextColumn - 1];
  return cell.foreground == 15 && cell.background == 1;
}

class MaintenanceEndToEnd : public EndToEnd {};

TEST_F(MaintenanceEndToEnd, AddedEntryIsSavedAsOneRecord) {
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  TmuxSession tmux(Dir(), ProgramCommand());
  ASSERT_TRUE(tmux.Started());

  ASSERT_TRUE(WaitForTitle(tmux));
  // The prompt blinks, yellow on black.
  Cells cells = tmux.CaptureCells();
  EXPECT_EQ(CellText(cells, 22, 28, 24), "HIT ANY KEY TO CONTINUE ");
  EXPECT_TRUE(CellsInColours(cells, 22, 28, 24, 14, 0));
  EXPECT_TRUE(cells[22 - 1][28 - 1].blink);
  EXPECT_FALSE(cells[22 - 1][26 - 1].blink);
  tmux.Send("Space");
  ASSERT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();
  // With no directory file the list is empty, and loading it made an empty file.
  EXPECT_EQ(ReadFile(kDirectoryFile), "");
  EXPECT_TRUE(FileExists(kDirectoryFile));

  tmux.Send("End");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Enter the Outdial City (25 Chars. Max.)")) << tmux.Capture();
  tmux.Type("Night Owl bbs");
  tmux.Send("Tab");
  tmux.Type("5551234");
  tmux.Send("Enter");
  tmux.Type("2015");
  tmux.Send("Tab");
  tmux.Type("boston");
  tmux.Send("Enter");

  // The stored entry: the name as typed, the city upper-cased, the port as
  // the editor gave it (no leading blank until the file is read again).
  const std::string line = Pad("Night Owl bbs", 25) + " " + Pad("BOSTON", 25) + " 2015";
  ASSERT_TRUE(tmux.WaitFor(line)) << tmux.Capture();
  // The list reopens on line 2, which the new entry has made "CONFIGURATION".
  EXPECT_TRUE(tmux.WaitUntil([&] {
    cells = tmux.CaptureCells();
    return BarOn(cells, ListRowOf(cells, "CONFIGURATION"));
  })) << tmux.Capture();
  EXPECT_TRUE(PlainListLine(cells, ListRowOf(cells, "Night Owl bbs")));
  EXPECT_TRUE(PlainListLine(cells, ListRowOf(cells, "ADD A NEW BBS")));
  // Nothing is written before the list is left.
  EXPECT_EQ(ReadFile(kDirectoryFile), "");

  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("Save changed data? [Y/n] Y")) << tmux.Capture();
  cells = tmux.CaptureCells();
  EXPECT_EQ(CellText(cells, 19, 22, 27), "Save changed data? [Y/n] Y ");
  EXPECT_TRUE(CellsInColours(cells, 19, 22, 27, 15, 5));  // white on magenta
  tmux.Send("Enter");

  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 0);

  // One record: name padded to 25, 5551234.0 as a little-endian IEEE double,
  // the city upper-cased and padded to 25, port 2015 (0x07DF) little-endian.
  const std::string number("\x00\x00\x00\x80\x20\x2D\x55\x41", 8);
  const std::string port("\xDF\x07", 2);
  const std::string expected = Pad("Night Owl bbs", 25) + number + Pad("BOSTON", 25) + port;
  ASSERT_EQ(expected.size(), 60u);
  EXPECT_EQ(ReadFile(kDirectoryFile), expected);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{kConfigFile, kDirectoryFile, kMenuFile}));
}

TEST_F(MaintenanceEndToEnd, ConfigurationIsWrittenUpperCasedForTheOwnerOnly) {
  CopyMenuFile();
  // Accepted as it stands, in lower case: the form shows it upper-cased and
  // writes it so even where nothing was typed.
  WriteFile(kConfigFile, "com1\r\n2400\r\nguest\r\npw\r\nx\r\nGalaxy Bob\r\ngpass\r\n");
  ASSERT_EQ(::chmod(kConfigFile, 0644), 0);
  TmuxSession tmux(Dir(), ProgramCommand());
  ASSERT_TRUE(tmux.Started());

  ASSERT_TRUE(PassTheTitle(tmux, FirstMenu::Maintenance));
  tmux.Send("Home");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor(" Kestravo Configuration Utility")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("ESC = Abort")) << tmux.Capture();
  const std::string form = tmux.Capture();
  EXPECT_NE(form.find("Enter Your Galaxy Username............. GALAXY BOB"), std::string::npos)
      << form;
  EXPECT_NE(form.find("Enter Your Galaxy Password............. *****"), std::string::npos) << form;

  tmux.Send("Enter");  // serial port
  tmux.Send("Enter");  // line speed
  tmux.Type("joe");
  tmux.Send("Enter");
  tmux.Type("secret");
  tmux.Send("Enter");
  tmux.Send("Enter");  // control code
  tmux.Send("Enter");  // Galaxy user name
  tmux.Send("Enter");  // Galaxy password
  ASSERT_TRUE(tmux.WaitFor("Is everything correct? [Y] ")) << tmux.Capture();
  const std::string confirm = tmux.Capture();
  EXPECT_NE(confirm.find("Enter Your Starlink Username........... JOE "), std::string::npos)
      << confirm;
  EXPECT_NE(confirm.find("Enter Your Starlink Password........... ****** "), std::string::npos)
      << confirm;
  EXPECT_EQ(confirm.find("secret"), std::string::npos) << confirm;
  EXPECT_EQ(confirm.find("SECRET"), std::string::npos) << confirm;
  tmux.Send("Enter");

  // Back to the list, without the title screen.
  ASSERT_TRUE(tmux.WaitForGone("Kestravo Configuration Utility")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("HIT ANY KEY"), std::string::npos);
  tmux.Send("Escape");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 0);

  EXPECT_EQ(ReadFile(kConfigFile),
            "COM1:\r\n2400\r\nJOE\r\nSECRET\r\nX\r\nGALAXY BOB\r\nGPASS\r\n");
  EXPECT_EQ(ModeOf(kConfigFile), 0600u);
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{kConfigFile, kDirectoryFile, kMenuFile}));
}

TEST_F(MaintenanceEndToEnd, EscapeEverywhereLeavesTheFilesAlone) {
  CopyMenuFile();
  RunTool("make_example_directory");
  RunTool("make_example_config");
  const FileStamp directoryBefore = Stamp(kDirectoryFile);
  const FileStamp configBefore = Stamp(kConfigFile);
  ASSERT_FALSE(directoryBefore.bytes.empty());
  ASSERT_FALSE(configBefore.bytes.empty());
  const std::set<std::string> namesBefore = DirectoryNames();

  TmuxSession tmux(Dir(), ProgramCommand());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(PassTheTitle(tmux, FirstMenu::Maintenance));

  // The first entry, edited in two fields and then abandoned.
  tmux.Send("Home");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Enter the Outdial City (25 Chars. Max.)")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("Blue Mesa Exchange")) << tmux.Capture();
  tmux.Type("Changed Name");
  tmux.Send("Tab");
  tmux.Type("999");
  tmux.Send("Tab");
  ASSERT_TRUE(tmux.WaitFor("\u2551 999    ")) << tmux.Capture();  // the accepted number
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Blue Mesa Exchange"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Changed Name"), std::string::npos) << screen;

  // The form, changed in two fields and then abandoned; nothing was stored,
  // so no save question comes first.
  tmux.Send("End");
  tmux.Send("Up");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("ESC = Abort")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Save changed data?"), std::string::npos);
  tmux.Type("COM2");
  tmux.Send("Enter");
  tmux.Type("9600");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("Enter BAUD Rate (9600 Max.)............ 9600")) << tmux.Capture();
  tmux.Send("Escape");
  ASSERT_TRUE(tmux.WaitForGone("Kestravo Configuration Utility")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("ADD A NEW BBS")) << tmux.Capture();

  // No question on the way out either: the program just ends.
  tmux.Send("Escape");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(&status)) << tmux.Capture();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Stamp(kDirectoryFile) == directoryBefore);
  EXPECT_TRUE(Stamp(kConfigFile) == configBefore);
  EXPECT_EQ(DirectoryNames(), namesBefore);
}

}  // namespace
}  // namespace kestravo::test::e2e
