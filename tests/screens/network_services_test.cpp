#include "screens/network_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::Record;
using test::RowSlice;

using test::kListBar;
const std::string kServices = "GA  Galaxy BBS\r\nXX  Closed service\r\n";

class NetworkServicesTest : public test::ScreenRunner {
 protected:
  void Fresh() override { Fresh("HANDLE", "GPW"); }
  // The program at the dial menu, the line open at 2400 baud with 7 data
  // bits and even parity.
  void Fresh(const std::string& galaxyUser, const std::string& galaxyPassword) {
    ScreenRunner::Fresh();
    test::WriteFile("KESTRAVO.DAT", Record("Alpha", 5551001, "ALBANY", 101));
    Program& p = program();
    p.config.StarlinkUser = "GUEST";
    p.config.StarlinkPassword = "PW";
    p.config.GalaxyUser = galaxyUser;
    p.config.GalaxyPassword = galaxyPassword;
    session().OpenLine();
    LoadDirectory(p.directory);
  }

  // From the services menu until the program ends or the dial menu is about
  // to show.
  std::vector<Screen> Run() { return RunUntil(Screen::NetworkServices, Screen::DialMenu); }
  const std::vector<Screen> kEnded = {Screen::NetworkServices, Screen::ExitProgram};
  const std::vector<Screen> kReset = {Screen::NetworkServices, Screen::ResetDialMenu};
  const std::vector<Screen> kBack = {Screen::NetworkServices};
};

TEST_F(NetworkServicesTest, TheWholeDialogueUpToTheGalaxyPassword) {
  test::WriteFile("STARLINK.MNU", kServices);
  console().Key(kEnter);
  console().Arrives("\r\nStarlink services\r\n  GA  Galaxy BBS\r\n\r\n>>");
  console().Arrives("\r\nCalling GA ...\r\nON LINE\r\n");
  console().Arrives("\r\nGalaxy\r\nDo you want graphics (Y/N)? ");
  console().Arrives("\r\nHandle: ");
  console().Arrives("\r\nEnter your password: ");
  EXPECT_EQ(Run(), kEnded);
  EXPECT_EQ(port().sent, "GUEST;PW\rGA\r\rY\rHANDLE\rGPW\r");
  // After ON LINE the open line changed to 8 data bits and no parity at the
  // same rate; it was never closed before the end, which left it up.
  EXPECT_EQ(port().opens, 1);
  ASSERT_EQ(port().formats.size(), 2u);
  EXPECT_EQ(port().formats.front().dataBits, 7);
  EXPECT_EQ(port().formats.back().dataBits, 8);
  EXPECT_EQ(port().formats.back().parityCode, 0);
  EXPECT_EQ(port().formats.back().rate, 2400);
  EXPECT_EQ(port().closes, 1);
  EXPECT_TRUE(port().closedKeepingLine);
  // DTR stayed raised throughout: a modem that hangs up when it drops kept
  // the call.
  for (uint8_t lines : port().modemControlWrites) EXPECT_NE(lines & kModemDtr, 0) << int(lines);
}

// A service ON LINE is a call up: on 8 bits, with no board, and what came
// from the last prompt's line on for the hand-off; the line left open for
// it.
TEST_F(NetworkServicesTest, AServiceOnLineIsTheCallTheProgramEndsWith) {
  test::WriteFile("STARLINK.MNU", kServices);
  program().handOff = true;
  console().Key(kEnter);
  console().Arrives("\r\nStarlink services\r\n  GA  Galaxy BBS\r\n\r\n>>");
  console().Arrives("\r\nCalling GA ...\r\nON LINE\r\n");
  console().Arrives("\r\nGalaxy\r\nDo you want graphics (Y/N)? ");
  console().Arrives("\r\nHandle: ");
  console().Arrives("\r\nEnter your password: ");
  EXPECT_EQ(Run(), kEnded);
  const CallUp& call = program().call;
  EXPECT_TRUE(call.up);
  EXPECT_TRUE(call.eightBits);
  EXPECT_EQ(call.board, "");
  EXPECT_EQ(call.service, "GA  Galaxy BBS");
  EXPECT_EQ(call.text, "Enter your password: ");
  EXPECT_TRUE(port().IsOpen());
}

TEST_F(NetworkServicesTest, NetworkPromptsAreAnsweredEachTimeTheyCome) {
  test::WriteFile("STARLINK.MNU", kServices);
  console().Key(kEnter);
  console().Arrives("\r\nPassword incorrect, please enter it and try again.\r\nPassword: ");
  console().Arrives("\r\nPress the space bar to continue");
  console().Arrives("\r\n>>").Arrives("\r\nON LINE\r\n").Arrives("graphics (Y/N)? ");
  console().Arrives("Handle: ").Arrives("Enter your password: ");
  EXPECT_EQ(Run(), kEnded);
  EXPECT_EQ(port().sent, "GUEST;PW\rPW\r GA\r\rY\rHANDLE\rGPW\r");
}

TEST_F(NetworkServicesTest, NotAvailableThenTheMenuPromptGivesQAndTheDialMenuWithoutMarks) {
  test::WriteFile("STARLINK.MNU", kServices);
  program().dialMenuChoice = 1;
  MarkEntry(program().queue, 1);
  program().directory.DisplayLines[1] += " *";
  console().Keys({kDown, kEnter});
  console().Arrives("\r\n>>").Arrives("\r\nXX is not available\r\n").Arrives("\r\n>>");
  EXPECT_EQ(Run(), kReset);
  EXPECT_EQ(port().sent, "GUEST;PW\rXX\rQ\r");
  EXPECT_EQ(program().ServiceUnavailable, 0);
  EXPECT_EQ(program().queue.Length, 0);
  EXPECT_EQ(program().directory.DisplayLines[1].find('*'), std::string::npos);
  EXPECT_TRUE(port().IsOpen());

  // Opened again, the menu starts on the service chosen before.
  console().Key(kEsc);
  EXPECT_EQ(Run(), kEnded);
  EXPECT_EQ(console().Snapshots().back().image.At(7, 24).attr, kListBar);
}

TEST_F(NetworkServicesTest, AnEmptyGalaxyUserOrPasswordEndsTheLoginEarly) {
  struct Case {
    const char* name;
    std::string user, password;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"no user: the end right after Y", "", "GPW", "GUEST;PW\rGA\r\rY\r"},
      {"no password: the end right after the handle", "HANDLE", "", "GUEST;PW\rGA\r\rY\rHANDLE\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.user, c.password);
    test::WriteFile("STARLINK.MNU", kServices);
    console().Key(kEnter).Arrives(">>").Arrives("ON LINE").Arrives("graphics (Y/N)?");
    if (!c.user.empty()) console().Arrives("Handle:");
    EXPECT_EQ(Run(), kEnded);
    EXPECT_EQ(port().sent, c.sent);
  }
}

// Each test of a pass looks at the buffer as the tests before it left it: an
// answered word takes with it only the text up to its end, so a word that
// came after it in the same read is answered too, one that came before it
// goes with it.
TEST_F(NetworkServicesTest, AWordAfterAnAnsweredOneInTheSameReadIsAnsweredToo) {
  struct Case {
    const char* name;
    std::vector<std::string> arrivals;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"the password asked again, then the menu",
       {"please try again later? no: and try again.\r\n>>", "ON LINE", "\r\n"},
       "GUEST;PW\rPW\rGA\r\r"},
      {"the space bar, then the menu",
       {"Press the space bar to continue\r\n>>", "ON LINE", "\r\n"},
       "GUEST;PW\r GA\r\r"},
      {"the menu and ON LINE",
       {"\r\n>>\r\nCalling GA ...\r\nON LINE\r\n", "\r\n"},
       "GUEST;PW\rGA\r\r"},
      {"graphics and handle",
       {">>", "ON LINE", "graphics (Y/N)? \r\nHandle: ", "\r\n"},
       "GUEST;PW\rGA\r\rY\rHANDLE\r"},
      {"a word before the answered one",
       {"space bar, and try again.\r\n", "\r\n"},
       "GUEST;PW\rPW\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    test::WriteFile("STARLINK.MNU", kServices);
    console().Key(kEnter);
    for (const std::string& a : c.arrivals) console().Arrives(a);
    console().Key(kEsc);
    EXPECT_EQ(Run(), kEnded);
    EXPECT_EQ(port().sent, c.sent);
  }
}

// A pass that answered a word does not wait: the rest of the read may hold
// the same word again, and nothing more need come from the line to bring it.
TEST_F(NetworkServicesTest, EveryWordOfOneReadIsAnsweredBeforeTheWait) {
  test::WriteFile("STARLINK.MNU", kServices);
  const std::string asked = "\r\nPassword incorrect, please enter it and try again.\r\n";
  console().Key(kEnter).Arrives(asked + asked + asked);
  // Nothing more comes: the first wait after that ends the script.
  session().RunUntil(Screen::NetworkServices, Screen::DialMenu);
  EXPECT_EQ(port().sent, "GUEST;PW\rPW\rPW\rPW\r");
  EXPECT_EQ(console().Starved(), 1);
}

TEST_F(NetworkServicesTest, EscInTheListOrInTheDialogueEndsTheProgramWithTheLineUp) {
  for (int keysBeforeEsc : {0, 1}) {
    SCOPED_TRACE(keysBeforeEsc);
    Fresh();
    test::WriteFile("STARLINK.MNU", kServices);
    if (keysBeforeEsc == 1) console().Key(kEnter).Arrives("\r\nStarlink services\r\n");
    console().Key(kEsc);
    EXPECT_EQ(Run(), kEnded);
    EXPECT_EQ(port().sent, keysBeforeEsc == 1 ? "GUEST;PW\r" : "");
    EXPECT_TRUE(port().closedKeepingLine);
  }
}

TEST_F(NetworkServicesTest, TheListsHeightAndPlace) {
  struct Case {
    int services;
    int bottomRow;
  };
  // 16 services show at once in 18 rows; from 17 on the window is 19 rows
  // high and scrolls.
  for (const Case& c : std::vector<Case>{{1, 7}, {16, 22}, {17, 23}, {30, 23}}) {
    SCOPED_TRACE(c.services);
    Fresh();
    std::string text;
    for (int i = 1; i <= c.services; ++i) text += "S" + std::to_string(i % 10) + " Service\r\n";
    test::WriteFile("STARLINK.MNU", text);
    console().Key(kEsc);
    Run();
    const ScreenImage& shown = console().Snapshots().back().image;
    EXPECT_EQ(shown.At(5, 22).ch, 201);  // ╔ at row 5, column 22
    EXPECT_EQ(shown.At(5, 62).ch, 187);  // ╗: 37 + 4 columns wide
    EXPECT_EQ(shown.At(c.bottomRow, 22).ch, 200);
    EXPECT_EQ(RowSlice(shown, 6, 24, 10), "S1 Service");
  }
}

TEST_F(NetworkServicesTest, AMissingOrEmptyListSaysSoAndTheDialMenuComesBackAsItWas) {
  struct Case {
    const char* name;
    bool exists;
    std::string text;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"missing", false, "", "STARLINK.MNU cannot be read: No such file or directory"},
      {"empty", true, "\r\n\r\n", "STARLINK.MNU lists no services."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.exists) test::WriteFile("STARLINK.MNU", c.text);
    MarkEntry(program().queue, 1);
    program().directory.DisplayLines[1] += " *";
    const int bells = program().tui.screen.BellCount();
    console().Key(kEnter);
    EXPECT_EQ(Run(), kBack);
    const TextScreen notice = test::ScreenOf(console().Snapshots().back().image);
    EXPECT_NE(test::ScreenText(notice).find(c.says), std::string::npos) << test::ScreenText(notice);
    EXPECT_EQ(program().tui.screen.BellCount(), bells + 1);
    EXPECT_EQ(program().queue.Length, 1);
    EXPECT_NE(program().directory.DisplayLines[1].find(" *"), std::string::npos);
    EXPECT_EQ(RowSlice(program().tui.screen.Image(), 24, 2, 16), "[END=Last Entry]");
    EXPECT_TRUE(port().sent.empty());
  }
}

TEST_F(NetworkServicesTest, ServicesBeyondFiftyAreLeftOutWithOneNotice) {
  std::string text;
  for (int i = 1; i <= 52; ++i) text += "S" + std::to_string(i % 10) + " Service\r\n";
  test::WriteFile("STARLINK.MNU", text);
  console().Key(kEnter).Key(kEsc);  // the notice, then the list
  EXPECT_EQ(Run(), kEnded);
  const std::string notice = test::ScreenText(test::ScreenOf(console().Snapshots()[0].image));
  EXPECT_NE(notice.find("STARLINK.MNU lists 52 services; the menu holds 50."), std::string::npos);
  // Only once a run.
  console().Key(kEsc);
  Run();
  EXPECT_EQ(console().Snapshots().size(), 3u);
}

TEST_F(NetworkServicesTest, ALabelsControlCharactersStayCharactersOnTheScreen) {
  test::WriteFile("STARLINK.MNU", "GA \x1b[2J\x07 bell and clear\r\n");
  console().Key(kEsc);
  Run();
  const ScreenImage& shown = console().Snapshots().back().image;
  EXPECT_EQ(shown.At(6, 27).ch, 0x1B);
  EXPECT_EQ(shown.At(6, 31).ch, 0x07);
}

using NetworkServicesDeathTest = NetworkServicesTest;

TEST_F(NetworkServicesDeathTest, ALineThatWillNotOpenAgainEndsTheProgramWithAMessage) {
  test::WriteFile("STARLINK.MNU", kServices);
  port().RefuseConfigure(true);
  console().Key(kEnter).Arrives(">>").Arrives("ON LINE");
  EXPECT_EXIT(Run(), ::testing::ExitedWithCode(1), "Error opening COM port!");
}

}  // namespace
}  // namespace kestravo
