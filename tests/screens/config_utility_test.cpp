/*
 * Drives the configuration form with scripted keys and checks what it draws, what it leaves in
 * program().config and what it writes to KESTRAVO.CFG. The runner takes a snapshot at each key
 * read, so an index into Seen() is the number of keys read before that moment, and a key added to
 * a script shifts the later indexes. The seven fields come in a fixed order, each ended by Enter;
 * a question then decides whether the values are saved or the form starts over. Esc in a field
 * leaves without saving.
 */
#include "screens/config_utility.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "screens/key_help.h"
#include "screens/program.h"
#include "screens/start_up.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::KeySnapshot;
using test::ReadFile;
using test::RowSlice;
using test::RunOf;
using test::WriteFile;

// The field being edited is recognised by colour: RunOf counts the kField cells from column 53.
// The rest of the form, including the fields not being edited, carries kForm.
constexpr uint8_t kForm = 0x4F;
constexpr uint8_t kField = 0x0F;

// The fields in the order they are filled: screen row and usual width.
struct FieldPlace {
  int row;
  // Holds while the stored value is no longer than this. A longer value widens the field, up to
  // the 15 cells before the border.
  int width;
};
// The index is the one AtField takes. Each field starts at column 53, so the widest, 15 cells,
// ends at column 67, right beside the border at 68.
constexpr FieldPlace kFields[7] = {{4, 5}, {6, 4}, {8, 10}, {10, 10}, {12, 2}, {14, 15}, {16, 15}};

class ConfigUtilityFixture : public test::ScreenRunner {
 protected:
  // In maintenance mode the form hands over to Screen::MaintenanceList whether the values were
  // saved or not. The dialer tests change the mode themselves, by setting ModeFlag or through
  // StartUp.
  ConfigUtilityFixture() : ScreenRunner(kMaintenanceMode) {}

  // Plays the keys into one call of the form, so the steps must end with an Esc or with an answer
  // that accepts. A second Run in the same test adds its snapshots after those of the first.
  Screen Run(std::initializer_list<std::string> steps) {
    const Screen next = RunOnce(ConfigurationUtility, steps);
    // However the form was left, the current attribute must be back to normal, or later text could
    // come out in the form's colours.
    EXPECT_EQ(program().tui.screen.CurrentAttr(), 0x07);
    return next;
  }

  // The screen as field `field` (0 to 6) of the first pass read its first
  // key, when every earlier field was left with one key.
  const ScreenImage& AtField(int field) { return Seen()[field].image; }

  // The lower case matters: the form shows and saves upper case, so a value still in lower case
  // afterwards was not replaced. The order is also that of the lines in KESTRAVO.CFG.
  static ConfigValues Stored() {
    return {"COM2:", "1200", "jdoe", "secret", "x", "galaxyuser", "pass word"};
  }
};

// ------------------------------------------------------------------- fields

class ConfigUtilityForm : public ConfigUtilityFixture {};

TEST_F(ConfigUtilityForm, NoFileGivesBlankFieldsTheControlCodeNAndTheUsualWidths) {
  ASSERT_EQ(StartUp(program()), Screen::ConfigurationUtility);
  EXPECT_EQ(Run({"\r\r\r\r\r\r", kEsc}), Screen::MaintenanceList);
  // Six Enters and the Esc make seven reads, one for each field; with fewer, AtField(i) below
  // would run past the end.
  ASSERT_EQ(Seen().size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("field " + std::to_string(i + 1));
    const ScreenImage& image = AtField(i);
    const FieldPlace& f = kFields[i];
    // Column 52 must still have the form's colour, which proves that the run counted from 53
    // begins at the field's left edge.
    EXPECT_EQ(image.At(f.row, 52).attr, kForm);
    EXPECT_EQ(RunOf(image, f.row, 53, kField), f.width);
    // Only the control code has a default, the N padded to its two cells; the other six fields
    // start blank.
    EXPECT_EQ(RowSlice(image, f.row, 53, f.width), i == 4 ? "N " : std::string(f.width, ' '));
    EXPECT_EQ(image.cursorRow, f.row);
    EXPECT_EQ(image.cursorCol, 53);
  }
  EXPECT_FALSE(test::FileExists("KESTRAVO.CFG"));
}

TEST_F(ConfigUtilityForm, BaudRateFieldIsFourWideAndShowsOnlyAListedSpeed) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // The stored text must match a listed speed exactly: 1200.0 is blanked although it equals 1200
  // as a number, and 19200 is above the maximum of 9600 that the form names.
  for (const Case& c : {Case{"300", "300 "}, Case{"9600", "9600"}, Case{"19200", "    "},
                        Case{"1200.0", "    "}, Case{"", "    "}}) {
    SCOPED_TRACE(std::string("BaudRate \"") + c.stored + "\"");
    // AtField and the indexes below count from the first snapshot, so without a fresh start each
    // later case would look at the first case's screens.
    Fresh();
    program().config = Stored();
    program().config.BaudRate = c.stored;

    // Key 0 keeps the port and keys 1 to 5 are 2400 with its Enter, so the third field first reads
    // at index 6. The last Enter is an empty answer to the question, which accepts.
    EXPECT_EQ(Run({"\r", "2400\r", "\r\r\r\r\r", "\r"}), Screen::MaintenanceList);
    EXPECT_EQ(RunOf(AtField(1), 6, 53, kField), 4);
    EXPECT_EQ(RowSlice(AtField(1), 6, 53, 4), c.shown);
    // The next field's wait shows the typed speed in the form's colours (16
    // cells with the border).
    const ScreenImage& after = Seen()[1 + 5].image;
    EXPECT_EQ(RowSlice(after, 6, 53, 4), "2400");
    EXPECT_EQ(RunOf(after, 6, 53, kForm), 16);
    EXPECT_EQ(program().config.BaudRate, "2400");
    EXPECT_EQ(ReadFile("KESTRAVO.CFG"),
              "COM2:\r\n2400\r\nJDOE\r\nSECRET\r\nX\r\nGALAXYUSER\r\nPASS WORD\r\n");
  }
}

TEST_F(ConfigUtilityForm, EscInTheThirdFieldWritesNothingAndGoesBackToTheList) {
  // Saving turns values into upper case, so even a rewrite with the same values would change these
  // bytes and be noticed.
  const std::string file = "COM2:\r\n1200\r\njdoe\r\nsecret\r\nx\r\ngalaxyuser\r\npass word\r\n";
  WriteFile("KESTRAVO.CFG", file);
  program().config = Stored();
  EXPECT_EQ(Run({"com1\r", "9600\r", "bob", kEsc}), Screen::MaintenanceList);
  EXPECT_EQ(program().config.ComPort, "COM2:");
  EXPECT_EQ(program().config.BaudRate, "1200");
  EXPECT_EQ(program().config.StarlinkUser, "jdoe");
  EXPECT_EQ(ReadFile("KESTRAVO.CFG"), file);
}

// The dialer shows the form only while KESTRAVO.CFG is missing or unusable,
// so going back to the start would bring the form back for ever.
TEST_F(ConfigUtilityForm, EscInDialerModeEndsTheProgramSayingWhatToDoAndWritesNothing) {
  const std::string file = "COM3:\r\n2400\r\njdoe\r\nsecret\r\n";
  WriteFile("KESTRAVO.CFG", file);
  program().ModeFlag = kDialerMode;
  // Queued rather than run, because EXPECT_EXIT makes the call in a child process. Changes to
  // program() there do not reach the test, so afterwards only the files can be checked.
  Queue({"com1\r", "9600\r", "bob", kEsc});
  EXPECT_EXIT(ConfigurationUtility(program()), ::testing::ExitedWithCode(1),
              "The dialer needs a usable KESTRAVO.CFG.*\n"
              "Run kestravo without arguments to set it up, or run kestravo dial again and fill in "
              "the form.");
  EXPECT_EQ(ReadFile("KESTRAVO.CFG"), file);
  EXPECT_FALSE(test::FileExists("KESTRAVO.CFG.tmp"));
}

TEST_F(ConfigUtilityForm, PasswordsShowAsAsterisksWhereverTheyAreShown) {
  program().config = Stored();
  EXPECT_EQ(Run({"\r\r\r", "ab c", "\r", kEsc}), Screen::MaintenanceList);
  // Drawn from the stored values: blanks stay blanks.
  EXPECT_EQ(RowSlice(AtField(0), 10, 53, 10), "******    ");
  EXPECT_EQ(RowSlice(AtField(0), 16, 53, 15), "**** ****      ");
  // In the field while typing, then printed back after acceptance.
  const ScreenImage& typing = Seen()[3 + 4].image;
  // The password field first reads at index 3. After four typed characters, index 7 is the wait
  // for its Enter and index 8 the next field's first read.
  EXPECT_EQ(RowSlice(typing, 10, 53, 10), "** *      ");
  EXPECT_EQ(RunOf(typing, 10, 53, kField), 10);
  const ScreenImage& accepted = Seen()[3 + 5].image;
  EXPECT_EQ(RowSlice(accepted, 10, 53, 10), "** *      ");
  EXPECT_EQ(RunOf(accepted, 10, 53, kForm), 16);
  // Stored values are drawn in upper case, so a password shown openly would read SECRET or PASS.
  // The label's word Password is in mixed case and does not match.
  for (const KeySnapshot& s : Seen()) {
    const TextScreen shown = test::ScreenOf(s.image);
    for (int r = 1; r <= kScreenRows; ++r) {
      EXPECT_EQ(shown.RowText(r).find("SECRET"), std::string::npos);
      EXPECT_EQ(shown.RowText(r).find("PASS"), std::string::npos);
    }
  }
}

TEST_F(ConfigUtilityForm, AShortGalaxyNameReplacesALongOneCompletely) {
  program().config = Stored();
  // These 15 characters fill the whole field, so any cell left over after the shorter name would
  // show.
  program().config.GalaxyUser = "andromedastars1";
  EXPECT_EQ(Run({"\r\r\r\r\r", "bob\r", kEsc}), Screen::MaintenanceList);
  EXPECT_EQ(RowSlice(AtField(5), 14, 53, 15), "ANDROMEDASTARS1");
  const ScreenImage& typed = Seen()[5 + 3].image;
  // Typed text replaces the old value at once but keeps its case; it turns into upper case only
  // when Enter accepts it.
  EXPECT_EQ(RowSlice(typed, 14, 53, 15), "bob            ");
  const ScreenImage& next = Seen()[5 + 4].image;
  EXPECT_EQ(RowSlice(next, 14, 53, 15), "BOB            ");
  EXPECT_EQ(RunOf(next, 14, 53, kForm), 16);
}

TEST_F(ConfigUtilityForm, LongStoredValuesWidenToTheBorderAndAreKeptUntilEdited) {
  program().config = Stored();
  program().config.StarlinkUser = "averylonguser";           // 13
  program().config.ControlCode = "ivx";                      // 3
  program().config.GalaxyUser = "abcdefghijklmnopqrstuv";    // 22, more than the room
  program().config.GalaxyPassword = "abcdefghijklmnopqrst";  // 20
  // Six Enters accept the fields as they stand, pw replaces the 20 stored characters of the last
  // one, and the final Enter answers the question.
  EXPECT_EQ(Run({"\r\r\r\r\r\r", "pw\r", "\r"}), Screen::MaintenanceList);

  EXPECT_EQ(RunOf(AtField(2), 8, 53, kField), 13);
  EXPECT_EQ(RowSlice(AtField(2), 8, 53, 13), "AVERYLONGUSER");
  EXPECT_EQ(RunOf(AtField(4), 12, 53, kField), 3);
  // Of the 22 characters, only the 15 that fit columns 53 to 67 show. The cut affects the display
  // alone: the saved value below still has all 22.
  EXPECT_EQ(RunOf(AtField(5), 14, 53, kField), 15);
  EXPECT_EQ(RowSlice(AtField(5), 14, 53, 15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(AtField(5).At(14, 68).ch, 186);  // the border stays
  // Accepted unchanged, the whole value shows cut at the border.
  EXPECT_EQ(RowSlice(AtField(6), 14, 53, 15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(AtField(6).At(14, 68).ch, 186);

  EXPECT_EQ(program().config.StarlinkUser, "AVERYLONGUSER");
  EXPECT_EQ(program().config.ControlCode, "IVX");
  EXPECT_EQ(program().config.GalaxyUser, "ABCDEFGHIJKLMNOPQRSTUV");
  EXPECT_EQ(program().config.GalaxyPassword, "PW");
}

// ------------------------------------------------------------ confirmation

class ConfigUtilityConfirm : public ConfigUtilityFixture {};

// An answer of N repeats the form within the same call, so a window left behind on one pass would
// raise the count on the next. Four passes take turns with n and N, and the Esc ends the fifth in
// its first field.
TEST_F(ConfigUtilityConfirm, AnsweringNAgainAndAgainDropsTheEditsAndPilesNoWindows) {
  program().config = Stored();
  const int passes = 4;
  for (int pass = 0; pass < passes; ++pass)
    Queue({"\r\r", "newuser\r", "\r\r\r\r", pass % 2 == 0 ? "n\r" : "N\r"});
  EXPECT_EQ(Run({kEsc}), Screen::MaintenanceList);

  // Each pass reads 7 field keys, the answer and its Enter.
  const int perPass = 2 + 8 + 4 + 2;
  // A pass is two Enters, seven letters with their Enter, four Enters, then the answer and its
  // Enter: 16 reads. Four passes and the closing Esc make 65.
  ASSERT_EQ(Seen().size(), static_cast<size_t>(passes * perPass + 1));
  for (int pass = 0; pass <= passes; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    const int start = pass * perPass;
    // The form and a field while a field waits, the form alone at the question.
    const int fieldKeys = pass == passes ? 1 : perPass - 2;
    // In a full pass, keys 0 to 13 belong to fields and 14 and 15 to the question. The unfinished
    // last pass has only its Esc.
    for (int k = 0; k < fieldKeys; ++k) EXPECT_EQ(Seen()[start + k].windows, 2) << "key " << k;
    if (pass < passes) {
      EXPECT_EQ(Seen()[start + perPass - 2].windows, 1);
      EXPECT_EQ(Seen()[start + perPass - 1].windows, 1);
      const ScreenImage& question = Seen()[start + perPass - 2].image;
      EXPECT_EQ(RowSlice(question, 20, 26, 27), "Is everything correct? [Y] ");
      EXPECT_EQ(RunOf(question, 20, 26, kField), 27);
      EXPECT_EQ(question.cursorRow, 20);
      // The question starts at column 26 and the Y is its 25th character, so the cursor waits on
      // the default answer at column 50.
      EXPECT_EQ(question.cursorCol, 50);
    }
    // Every pass starts from the stored values, not the dropped edit.
    EXPECT_EQ(RowSlice(Seen()[start].image, 8, 53, 10), "JDOE      ");
  }
  EXPECT_EQ(program().config.StarlinkUser, "jdoe");
  EXPECT_FALSE(test::FileExists("KESTRAVO.CFG"));
}

TEST_F(ConfigUtilityConfirm, AnyAnswerButNWritesUpperCasedTrimmedValuesForTheOwnerOnly) {
  // Only a lone n or N goes back to the form. Both "no" and " n" accept, so the answer is neither
  // cut to its first letter nor trimmed before it is compared.
  for (const char* answer : {"", "Y", "y", "yes", "no", " n"}) {
    SCOPED_TRACE(std::string("answer \"") + answer + "\"");
    Fresh();
    // With no stored values, everything in the file has to come from the keys typed here.
    program().config = ConfigValues{};
    // Blanks at either end are dropped, as in " com1" and "jdoe ", while the one inside "gal user"
    // belongs to the value and stays.
    EXPECT_EQ(Run({" com1\r", "2400\r", "jdoe \r", "secret\r", "iv\r", " gal user\r", "gal pw\r",
                   std::string(answer) + "\r"}),
              Screen::MaintenanceList);
    EXPECT_EQ(ReadFile("KESTRAVO.CFG"),
              "COM1\r\n2400\r\nJDOE\r\nSECRET\r\nIV\r\nGAL USER\r\nGAL PW\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("KESTRAVO.CFG", &st), 0);
    // The file holds both passwords as plain text, so group and others must have no permissions on
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const ConfigValues& v = program().config;
    EXPECT_EQ(v.ComPort, "COM1");
    EXPECT_EQ(v.StarlinkPassword, "SECRET");
    EXPECT_EQ(v.GalaxyUser, "GAL USER");
    // The accepted port shows trimmed at the next field's wait.
    EXPECT_EQ(RowSlice(Seen()[6].image, 4, 53, 5), "COM1 ");
  }
}

TEST_F(ConfigUtilityConfirm, ALineFeedOrEndOfFileTypedIntoAFieldCannotBreakTheFile) {
  program().config = Stored();
  // A line feed inside a value would split its line and push the later values down by one; 0x1A is
  // the DOS end-of-file mark. Both are dropped while the characters around them stay. The hex
  // escape ends before the y only because y is not a hex digit; a letter from a to f there would
  // become part of it.
  EXPECT_EQ(Run({"\r\r", "jd\noe\r", "\r\r", "x\x1ay\r", "\r", "\r"}), Screen::MaintenanceList);
  const std::string written = ReadFile("KESTRAVO.CFG");
  EXPECT_EQ(written, "COM2:\r\n1200\r\nJDOE\r\nSECRET\r\nX\r\nXY\r\nPASS WORD\r\n");
  // Read back, every value is where it was written.
  ConfigValues read;
  std::string prefix;
  ASSERT_TRUE(ReadConfiguration(read, prefix));
  EXPECT_EQ(read.StarlinkUser, "JDOE");
  EXPECT_EQ(read.GalaxyUser, "XY");
  EXPECT_EQ(read.GalaxyPassword, "PASS WORD");
}

TEST_F(ConfigUtilityConfirm, InDialerModeAPortStartUpRejectsBringsTheFormBack) {
  program().commandTail = "dial";
  ASSERT_EQ(StartUp(program()), Screen::ConfigurationUtility);
  ASSERT_EQ(program().ModeFlag, kDialerMode);
  // The form itself takes com3 and saves it. In dialer mode it then hands back to start-up, which
  // is where the port is rejected.
  EXPECT_EQ(Run({"com3\r", "2400\r", "user\r", "pass\r", "\r\r\r", "\r"}), Screen::StartUp);
  // Empty values still get a line of their own, because a value is known by its position in the
  // file.
  EXPECT_EQ(ReadFile("KESTRAVO.CFG"), "COM3\r\n2400\r\nUSER\r\nPASS\r\nN\r\n\r\n\r\n");

  EXPECT_EQ(StartUp(program()), Screen::ConfigurationUtility);
  // The snapshots of the first Run are still in Seen(), so the second showing begins at this index
  // and AtField would give the old screens.
  const size_t before = Seen().size();
  EXPECT_EQ(Run({"com1\r", "\r\r\r\r\r\r", "\r"}), Screen::StartUp);
  ASSERT_GT(Seen().size(), before);
  const ScreenImage& again = Seen()[before].image;
  EXPECT_EQ(RowSlice(again, 4, 53, 5), "COM3 ");
  EXPECT_EQ(RowSlice(again, 6, 53, 4), "2400");
  EXPECT_EQ(RowSlice(again, 8, 53, 10), "USER      ");
  EXPECT_EQ(ReadFile("KESTRAVO.CFG"), "COM1\r\n2400\r\nUSER\r\nPASS\r\nN\r\n\r\n\r\n");
}

// ------------------------------------------------------------ golden screen

TEST_F(ConfigUtilityForm, GoldenFormOverTheKeyHelpLines) {
  program().config = Stored();
  // Drawn first, so that the golden screen also proves that the form leaves the help on rows 23
  // and 24 standing.
  ShowKeyHelp(program());
  EXPECT_EQ(Run({kEsc}), Screen::MaintenanceList);
  const TextScreen shown = test::ScreenOf(AtField(0));
  // The blanks at the ends of the rows are part of the comparison; an editor that strips them
  // breaks this test.
  EXPECT_EQ(test::ScreenText(shown),
            R"(                                                                                
                         Kestravo Configuration Utility                         
          ╔════════════════════════════════════════════════════════╗            
          ║ Enter COM Port (COM1: or COM2:)........ COM2:          ║            
          ║                                                        ║            
          ║ Enter BAUD Rate (9600 Max.)............ 1200           ║            
          ║                                                        ║            
          ║ Enter Your Starlink Username........... JDOE           ║            
          ║                                                        ║            
          ║ Enter Your Starlink Password........... ******         ║            
          ║                                                        ║            
          ║ Enter Control Code (X,I,V,IV,N)........ X              ║            
          ║                                                        ║            
          ║ Enter Your Galaxy Username............. GALAXYUSER     ║            
          ║                                                        ║            
          ║ Enter Your Galaxy Password............. **** ****      ║            
          ║                                                        ║            
          ║                                                        ║            
          ║────────────────────────────────────────────────────────║            
          ║                      ESC = Abort                       ║            
          ╚════════════════════════════════════════════════════════╝            
                                                                                
 [HOME=1st Entry] [UP ARROW = Up 1 Line] [PGUP = Up 1 Page] [ENTER=Select Item] 
 [END=Last Entry] [DN ARROW=Down 1 Line] [PGDN=Down 1 Page] [ESC=Exit Kestravo] 
                                                                                )");
  const std::map<uint8_t, char> legend = {{0x07, '.'},   {0x1F, 'b'}, {kForm, 'r'},
                                          {kField, 'f'}, {0x70, 'h'}, {kShadowAttr, 's'}};
  // Only the COM port row has f cells, since the other values wait in the form's colours until
  // their turn. The shadow lies one column left of the window and one row below it, so rows 4 to
  // 21 begin with an s and row 22 is shadow alone.
  EXPECT_EQ(test::AttrMap(shown, legend),
            R"(................................................................................
........................bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........................
..........rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrfffffrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........srrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr............
.........ssssssssssssssssssssssssssssssssssssssssssssssssssssssssss.............
.hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh.
.hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh.
................................................................................)");
}

}  // namespace
}  // namespace kestravo
