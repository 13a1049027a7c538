/*
 * Checks the start-up path from the command tail to the first screen, and the loading of the menu
 * file that InitialiseProgram does. Tail and configuration file together decide the result: a
 * missing file gives the utility in either mode, otherwise the tail picks the maintenance list or
 * the dialer with its port opened. Most tests run in a temporary folder and write the files they
 * need before the call, since the program reads them by bare name. Keys are queued beforehand too,
 * and a pseudo-terminal takes the place of the serial line.
 */
#include "screens/start_up.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/program.h"
#include "shell/dispatch.h"
#include "support/pty_pair.h"
#include "support/scoped_variable.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::ReadFile;
using test::ScriptedConsole;
using test::WriteFile;

TEST(StartUpMode, BlanksOnlyMeanMaintenanceAnythingElseTheDialer) {
  struct Case {
    const char* tail;
    int16_t mode;
  };
  // Only spaces count as blank: a lone tab already selects the dialer.
  for (const Case& c :
       {Case{"", kMaintenanceMode}, Case{" ", kMaintenanceMode}, Case{"     ", kMaintenanceMode},
        Case{"x", kDialerMode}, Case{"  d", kDialerMode}, Case{"\t", kDialerMode},
        Case{"1", kDialerMode}, Case{"dial now", kDialerMode}}) {
    SCOPED_TRACE(std::string("tail \"") + c.tail + "\"");
    EXPECT_EQ(ModeFromCommandTail(c.tail), c.mode);
  }
}

class StartUpTest : public test::InTempDir {
 protected:
  // Port and speed go in exactly as given, so a test can pass lower case or padding and see what
  // the program makes of it. The third and fourth lines are the two halves of NetworkLoginLine.
  void WriteConfig(const std::string& port, const std::string& speed) {
    WriteFile("KESTRAVO.CFG", port + "\r\n" + speed + "\r\nUSER\r\nSECRET\r\nX\r\n\r\n\r\n");
  }
  // Must stay above program, which is built from it: members are constructed in order of
  // declaration.
  ScriptedConsole console;
  Program program{console};
};

TEST_F(StartUpTest, MissingConfigurationLeadsToTheUtilityInBothModes) {
  for (const char* tail : {"", "dial"}) {
    SCOPED_TRACE(tail);
    program.commandTail = tail;
    EXPECT_EQ(StartUp(program), Screen::ConfigurationUtility);
  }
  // No key was queued, so this shows that StartUp returned the utility without asking for one.
  EXPECT_EQ(console.Starved(), 0);
}

TEST_F(StartUpTest, MaintenanceModeShowsTheTitleThenTheList) {
  WriteConfig("com1", "2400");
  console.Type("k");
  EXPECT_EQ(StartUp(program), Screen::MaintenanceList);
  EXPECT_EQ(console.KeysLeft(), 0u);  // the title screen took the key
  EXPECT_EQ(program.ModeFlag, kMaintenanceMode);
  EXPECT_EQ(program.config.ComPort, "COM1:");
  EXPECT_EQ(program.LoginPrefix, "\x18\x12");
  EXPECT_NE(program.tui.screen.RowText(19).find("Maintenance Facility"), std::string::npos);
}

TEST_F(StartUpTest, DialerModeEscInTheUtilityEndsTheProgramWhileTheFileIsMissing) {
  program.commandTail = "d";
  console.Key(test::keys::kEsc);
  const Screen next = StartUp(program);
  ASSERT_EQ(next, Screen::ConfigurationUtility);
  // StartUp only names the screen; the exit comes from running it. EXPECT_EXIT does that in a
  // child process, which shares the folder, so a file written there would be seen by the check
  // below.
  EXPECT_EXIT(RunScreen(next, program), ::testing::ExitedWithCode(1),
              "The dialer needs a usable KESTRAVO.CFG");
  EXPECT_FALSE(test::FileExists("KESTRAVO.CFG"));
}

// A pseudo-terminal stands in for the serial device COM2.
class StartUpDialerTest : public StartUpTest {
 protected:
  void SetUp() override {
    StartUpTest::SetUp();
    ASSERT_TRUE(pty_.Ok());
    pty_.CloseSlave();
    com2_.Set(pty_.SlaveName());
  }
  void TearDown() override {
    // Runs while pty_ still exists, as members are destroyed only after TearDown.
    program.comm.CommCloseHangUp();
    StartUpTest::TearDown();
  }
  test::PtyPair pty_;
  test::ScopedVariable com1_{"KESTRAVO_COM1"};
  test::ScopedVariable com2_{"KESTRAVO_COM2"};
};

TEST_F(StartUpDialerTest, OpensThePortWithEvenParitySevenBits) {
  WriteConfig(" com2 ", "9600");
  WriteFile("KESTRAVO.DAT", "");
  program.commandTail = "go";
  console.Type(" ");
  EXPECT_EQ(StartUp(program), Screen::DialMenu);
  // " com2 " loses its blanks, is put in capitals and gains a colon. The two settings differ only
  // in parity and data bits.
  EXPECT_EQ(program.openingSettings, "COM2:,9600,E,7,1,NONE");
  EXPECT_EQ(program.eightBitSettings, "COM2:,9600,N,8,1,NONE");
  EXPECT_EQ(program.NetworkLoginLine, "USER;SECRET\r");
  // Two characters accepted for "AT": the port is really open.
  EXPECT_EQ(program.comm.CommSend("AT"), 2);
  // The key-help lines are drawn for the dial menu.
  EXPECT_NE(program.tui.screen.RowText(24).find("[ESC=Exit Kestravo]"), std::string::npos);
}

TEST_F(StartUpDialerTest, APortThatWillNotOpenEndsTheProgram) {
  WriteConfig("COM1", "2400");
  com1_.Set("/nonexistent/serial");
  program.commandTail = "go";
  EXPECT_EXIT(StartUp(program), ::testing::ExitedWithCode(1), "ERROR OPENING COM PORT!");
}

class InitialiseTest : public test::InTempDir {
 protected:
  ScriptedConsole console;
  Program program{console};
};

// The line after a missing menu file says how to start a directory here:
// from the installed copy when there is one, else where one is kept.
TEST(MenuFileMissingHint, NamesTheInstalledCopyOrWhereOneIsKept) {
  // The first folder, when not empty, supplies the paths to copy from; otherwise the second is
  // merely named.
  EXPECT_EQ(MenuFileMissingHint("/opt/k/share/kestravo", "/usr/local/share/kestravo"),
            "Kestravo reads its files in the current folder. To start a directory here: cp "
            "/opt/k/share/kestravo/KESTRAVO.MNU /opt/k/share/kestravo/STARLINK.MNU . and run "
            "kestravo again (it sets up the rest).");
  EXPECT_EQ(MenuFileMissingHint("", "/usr/local/share/kestravo"),
            "Kestravo reads its files in the current folder: run it where KESTRAVO.MNU is, or "
            "copy one there (an installed Kestravo keeps it in /usr/local/share/kestravo, a build "
            "from the source in build/run).");
}

TEST_F(InitialiseTest, MissingMenuFilePrintsTheAbortLines) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(InitialiseProgram(program));
  // The comparison is exact, so any further line on standard output fails it.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot find KESTRAVO.MNU!\nAborting.....\n");
  EXPECT_EQ(program.tui.KitStatus, -2);
}

TEST_F(InitialiseTest, ShippedMenuFileLoadsAndTheColoursAreMade) {
  // Taken from the build tree's run folder, which must be filled before this test runs.
  WriteFile("KESTRAVO.MNU", ReadFile(std::string(KESTRAVO_BINARY_DIR) + "/run/KESTRAVO.MNU"));
  // Cleared first, so the values below can only come from InitialiseProgram. In 0x5F the high
  // digit 5 is the magenta background and F the white text.
  program.colors = ColorScheme{0, 0, 0, 0};
  ASSERT_TRUE(InitialiseProgram(program));
  EXPECT_EQ(program.colors.WhiteOnMagenta, 0x5F);
  EXPECT_EQ(program.colors.WhiteOnRed, 0x4F);
  EXPECT_EQ(program.colors.WhiteOnBlue, 0x1F);
  EXPECT_EQ(program.colors.WhiteOnBlack, 0x0F);
  EXPECT_NE(program.pickList.NormalColor(), 0);
}

}  // namespace
}  // namespace kestravo
