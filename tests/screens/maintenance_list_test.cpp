#include "screens/maintenance_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "base/pc_text.h"
#include "directory/bbs_entry.h"
#include "directory/directory_file.h"
#include "screens/program.h"
#include "support/directory_records.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::Pad;

using namespace test::keys;
using test::ReadFile;
using test::RowSlice;
using test::RunOf;
using test::WriteFile;

// The colours of the editor's window, also taken by a text once its field is accepted. The save
// question uses the same attribute.
constexpr uint8_t kEditor = 0x5F;
// The input field that is open. Comparing run lengths of this attribute with kEditor tells an open
// field from an accepted one and gives the field's width.
constexpr uint8_t kField = 0x0F;

constexpr uint8_t kTopLeftCorner = 201;  // ╔

// Encodes the entries in the order given, without sorting, so it serves both for an unsorted file
// to load and for the sorted file a save should leave.
std::string Records(const std::vector<BbsEntry>& entries) {
  std::string bytes;
  for (const BbsEntry& e : entries) bytes += EncodeEntry(e);
  return bytes;
}

// The directory list's window stands at row 1, column 12.
bool ShowsList(const ScreenImage& image) {
  // One cell is enough: the editor and the save question both leave row 1, column 12 without this
  // corner.
  return image.At(1, 12).ch == kTopLeftCorner;
}

int ListHeight(const ScreenImage& image) {
  // The window starts on row 1, so the row of its bottom border is also its height, both borders
  // included.
  return test::ListBottomRow(image, 12);
}

// The visible line (from 1) that carries the bar, 0 when none does.
int BarLine(const ScreenImage& image) {
  return test::ListBarLine(image, 14);
}

// The key-help line on row 24 is there.
bool ShowsKeyHelp(const ScreenImage& image) {
  return RowSlice(image, 24, 2, 16) == "[END=Last Entry]";
}

// The text of visible line i, trailing blanks removed.
std::string ListLine(const ScreenImage& image, int i) {
  // The 57 columns are 25 for the name, a blank, 25 for the city, a blank and 5 for the port text.
  return test::ListLineText(image, i, 14, 57);
}

// Starts the program in maintenance mode and gives the tests short ways to run the list screen and
// look at its results.
class MaintenanceFixture : public test::ScreenRunner {
 protected:
  MaintenanceFixture() : ScreenRunner(kMaintenanceMode) {}

  // Keys already queued through console() are read before these steps, so a test can queue a
  // varying part first and pass only the common ending here. The result is the screen that the
  // list hands over to.
  Screen Run(std::initializer_list<std::string> steps) { return RunOnce(MaintenanceList, steps); }

  // The picture at the last key read, which is the state just before the screen was left. At least
  // one key must have been read.
  const ScreenImage& Last() { return Seen().back().image; }

  // The tables count from 1, so the loop runs up to and including EntryCount. The names come back
  // padded to 25 characters, as they are stored.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 1; i <= program().directory.EntryCount; ++i)
      names.push_back(program().directory.BbsNames[i]);
    return names;
  }
};

// The four names are in alphabetical order. Tests write them to the file in another order when a
// sort, or the lack of one, has to show.
const BbsEntry kAlpha{"Alpha", 1111111, "ALBANY NY", 101};
const BbsEntry kBravo{"Bravo", 2222222, "BOSTON MA", 202};
const BbsEntry kCharlie{"Charlie", 5551234, "CHICAGO IL", 1234};
const BbsEntry kDelta{"Delta", 4444444, "DENVER CO", 404};

// ------------------------------------------------------------------ the list

class MaintenanceListWindow : public MaintenanceFixture {};

TEST_F(MaintenanceListWindow, HeightAndLinesFollowTheEntryCount) {
  // The two commands add two lines to the entries. 17 entries give 19 lines, 18 fill the 20
  // visible lines exactly, and 19 give 21, the first count that scrolls.
  for (int n : {0, 1, 17, 18, 19, 30}) {
    SCOPED_TRACE("entries: " + std::to_string(n));
    Fresh();
    std::vector<BbsEntry> entries;
    for (int i = 1; i <= n; ++i)
      entries.push_back({"BBS " + std::to_string(100 + i), 1000.0 + i, "CITY", 1});
    if (n > 0) {
      WriteFile("KESTRAVO.DAT", Records(entries));
    } else {
      ::unlink("KESTRAVO.DAT");
    }
    program().maintenanceChoice = 0;

    EXPECT_EQ(Run({kEnd, kEsc}), Screen::ExitProgram);
    // Two keys, two pictures: the list as it opened and the list after End. A save question would
    // have read a further key.
    ASSERT_EQ(Seen().size(), 2u);  // no save question
    const ScreenImage& opened = Seen()[0].image;
    const ScreenImage& atEnd = Seen()[1].image;
    const int lines = n + 2;
    const int visible = std::min(lines, 20);
    // The n + 2 lines and two border rows make n + 4, up to 22. With 18 entries the height is just
    // 22, and 30 entries give the same.
    EXPECT_EQ(ListHeight(opened), std::min(n + 4, 22));
    EXPECT_EQ(BarLine(opened), 1);
    for (int i = 1; i <= visible; ++i) {
      const std::string expected =
          i <= n       ? Pad("BBS " + std::to_string(100 + i)) + " " + Pad("CITY") + "  1"
          : i == n + 1 ? "CONFIGURATION"
                       : "ADD A NEW BBS";
      EXPECT_EQ(ListLine(opened, i), expected) << "line " << i;
    }
    // End shows the last page with the bar on "ADD A NEW BBS".
    EXPECT_EQ(BarLine(atEnd), visible);
    EXPECT_EQ(ListLine(atEnd, visible), "ADD A NEW BBS");
    EXPECT_EQ(ListLine(atEnd, 1), lines > 20 ? Pad("BBS " + std::to_string(100 + lines - 19)) +
                                                   " " + Pad("CITY") + "  1"
                                             : ListLine(opened, 1));
    // The window never reaches the key-help lines (a 22-row list's shadow
    // does darken row 23 from column 13).
    const TextScreen shown = test::ScreenOf(opened);
    EXPECT_EQ(shown.RowText(23).substr(1, 11), "[HOME=1st E");
    EXPECT_EQ(shown.RowText(24).substr(1, 78),
              "[END=Last Entry] [DN ARROW=Down 1 Line] [PGDN=Down 1 Page] [ESC=Exit Kestravo]");
    // Opening the list and moving the bar are no changes, not even when the directory file had to
    // be created.
    EXPECT_EQ(program().ChangedFlag, "");
    // A missing directory has been created empty.
    if (n == 0) {
      EXPECT_TRUE(test::FileExists("KESTRAVO.DAT"));
      EXPECT_EQ(ReadFile("KESTRAVO.DAT"), "");
    }
  }
}

TEST_F(MaintenanceListWindow, EmptyDirectoryOffersTheTwoCommandsAndAddIsLineTwo) {
  EXPECT_EQ(Run({kDown, kEnter, kEsc, kEsc}), Screen::ExitProgram);
  // The pictures are the list as opened, the list after Down, the editor, and the list again after
  // the editor's Esc.
  ASSERT_EQ(Seen().size(), 4u);
  EXPECT_EQ(ListHeight(Seen()[0].image), 4);
  EXPECT_EQ(ListLine(Seen()[0].image, 1), "CONFIGURATION");
  EXPECT_EQ(ListLine(Seen()[0].image, 2), "ADD A NEW BBS");
  // Line 2 opens the editor on a new entry of blanks.
  const ScreenImage& editor = Seen()[2].image;
  EXPECT_EQ(RowSlice(editor, 6, 17, 35), "Enter the BBS Name (25 Chars. Max.)");
  EXPECT_EQ(RowSlice(editor, 8, 17, 25), Pad(""));
  EXPECT_EQ(RunOf(editor, 8, 17, kField), 25);
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), "");
  EXPECT_EQ(program().directory.EntryCount, 0);
}

// ---------------------------------------------------------------- the editor

class MaintenanceEditor : public MaintenanceFixture {};

TEST_F(MaintenanceEditor, NewEntryIsStoredAsTypedAndTheSaveMakesNumbers) {
  WriteFile("KESTRAVO.DAT", Records({kCharlie}));
  // End goes to "ADD A NEW BBS" and Enter opens the editor. Each text ends with the Enter that
  // accepts its field, Esc leaves the list, and the last Enter accepts the save question's default
  // answer.
  const Screen next =
      Run({kEnd, kEnter, "Night Owl\r", "555-1234\r", "1234\r", "denver co\r", kEsc, "\r"});
  EXPECT_EQ(next, Screen::ExitProgram);

  const DirectoryTables& d = program().directory;
  ASSERT_EQ(d.EntryCount, 2);
  // Sorted by name: "Charlie" before "Night Owl".
  EXPECT_EQ(d.BbsNames[2], Pad("Night Owl"));
  // The table still has the text as typed after the save; only the record in the file holds the
  // number 555.
  EXPECT_EQ(d.BbsNumbers[2], "555-1234");
  EXPECT_EQ(d.OutdialPorts[2], "1234");
  EXPECT_EQ(d.OutdialCities[2], Pad("DENVER CO"));
  EXPECT_EQ(d.DisplayLines[2], Pad("Night Owl") + " " + Pad("DENVER CO") + " 1234");
  EXPECT_EQ(d.BbsNames[1], Pad("Charlie"));
  EXPECT_EQ(program().ChangedFlag, "N");

  // The accepted name and number show in place of their fields, in the
  // editor's colours, while the next field waits.
  const ScreenImage& atPort = Seen()[2 + 10 + 9].image;
  // Index 21 follows 2 keys to open the editor, 10 for the name and 9 for the number, so this
  // picture is from before the port's first key.
  EXPECT_EQ(RowSlice(atPort, 8, 17, 25), Pad("Night Owl"));
  // The 47 cells run from column 17 to the right border in column 63, so none of the field's own
  // colour is left on the row.
  EXPECT_EQ(RunOf(atPort, 8, 17, kEditor), 47);
  EXPECT_EQ(RowSlice(atPort, 12, 17, 8), "555-1234");
  EXPECT_EQ(RunOf(atPort, 12, 17, kEditor), 47);
  EXPECT_EQ(atPort.cursorRow, 16);
  EXPECT_EQ(atPort.cursorCol, 17);

  // Back in the list (n + 2 was chosen; with one more entry that line is now
  // "CONFIGURATION").
  const ScreenImage& list = Seen()[Seen().size() - 2].image;
  // The last two keys were the Esc in the list and the Enter in the save question, so the last
  // picture but one is the list.
  ASSERT_TRUE(ShowsList(list));
  EXPECT_TRUE(ShowsKeyHelp(list));
  EXPECT_EQ(BarLine(list), 3);
  EXPECT_EQ(ListLine(list, 3), "CONFIGURATION");

  // The save turns the texts into numbers: 555-1234 is read as 555.
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"),
            Records({kCharlie, BbsEntry{"Night Owl", 555, "DENVER CO", 1234}}));
}

TEST_F(MaintenanceEditor, EscOrF1InANewEntryStoresNothing) {
  // Delta stands before Alpha so that an unwanted sort would change the order of the names.
  const std::string file = Records({kDelta, kAlpha});
  for (const PcKey& leave : {kEsc, F(1)}) {
    for (int field = 0; field < 4; ++field) {
      for (const char* flag : {"", "N"}) {
        SCOPED_TRACE(std::string(leave == kEsc ? "Esc" : "F1") + " on field " +
                     std::to_string(field) + ", ChangedFlag \"" + flag + "\"");
        Fresh();
        WriteFile("KESTRAVO.DAT", file);
        // Neither an empty flag nor "N" counts as a change. The editor must leave the value alone,
        // and the list must close without asking.
        program().ChangedFlag = flag;
        program().maintenanceChoice = 0;

        console().Key(kEnd).Key(kEnter);
        // Accepts this many fields before leaving, so that texts already accepted are shown to be
        // dropped along with the open field.
        for (int f = 0; f < field; ++f) console().Type("Typed\r");
        console().Key(leave);
        EXPECT_EQ(Run({kEsc}), Screen::ExitProgram);

        EXPECT_EQ(program().ChangedFlag, flag);
        EXPECT_EQ(Names(), (std::vector<std::string>{Pad("Delta"), Pad("Alpha")}));  // not sorted
        // The slot behind the two entries is where a third would go. It must stay empty even when
        // the name had been accepted.
        EXPECT_EQ(program().directory.BbsNames[3], "");
        // The list came back on "ADD A NEW BBS" over the key help, and no
        // question followed.
        ASSERT_TRUE(ShowsList(Last()));
        EXPECT_TRUE(ShowsKeyHelp(Last()));
        EXPECT_EQ(BarLine(Last()), 4);
        EXPECT_EQ(ListLine(Last(), 4), "ADD A NEW BBS");
        EXPECT_EQ(ReadFile("KESTRAVO.DAT"), file);
      }
    }
  }
}

TEST_F(MaintenanceEditor, AcceptingAnEntryUnchangedStillMarksAChangeAndSorts) {
  const std::string file = Records({kCharlie, kAlpha, kBravo});
  WriteFile("KESTRAVO.DAT", file);
  // Four Enters accept name, number, port and city unchanged. The answer "n" then declines the
  // save, which leaves the changed flag at "Y" and the file unsorted.
  EXPECT_EQ(Run({kEnter, "\r\r\r\r", kEsc, "n\r"}), Screen::ExitProgram);

  EXPECT_EQ(program().ChangedFlag, "Y");
  EXPECT_EQ(Names(), (std::vector<std::string>{Pad("Alpha"), Pad("Bravo"), Pad("Charlie")}));
  const DirectoryTables& d = program().directory;
  // The accepted texts lose their leading blank; the others keep theirs.
  EXPECT_EQ(d.BbsNumbers[3], "5551234");
  EXPECT_EQ(d.OutdialPorts[3], "1234");
  EXPECT_EQ(d.OutdialCities[3], Pad("CHICAGO IL"));
  // One blank separates city and port. Charlie's port lost its own leading blank on being
  // accepted, so a single blank shows here, while Alpha's untouched " 101" shows two.
  EXPECT_EQ(d.DisplayLines[3], Pad("Charlie") + " " + Pad("CHICAGO IL") + " 1234");
  EXPECT_EQ(d.BbsNumbers[1], " 1111111");
  EXPECT_EQ(d.DisplayLines[1], Pad("Alpha") + " " + Pad("ALBANY NY") + "  101");

  // The fields started from the stored texts without their leading blanks.
  const ScreenImage& atNumber = Seen()[2].image;
  EXPECT_EQ(RowSlice(atNumber, 12, 17, 8), "5551234 ");
  // The field keeps its full width of 8 although the text has only 7 characters.
  EXPECT_EQ(RunOf(atNumber, 12, 17, kField), 8);
  const ScreenImage& atPort = Seen()[3].image;
  EXPECT_EQ(RowSlice(atPort, 16, 17, 5), "1234 ");
  EXPECT_EQ(RunOf(atPort, 16, 17, kField), 5);

  // The list reopened on line 1, which the sort gave to Alpha.
  const ScreenImage& list = Seen()[5].image;
  EXPECT_EQ(BarLine(list), 1);
  EXPECT_EQ(ListLine(list, 1), Pad("Alpha") + " " + Pad("ALBANY NY") + "  101");
  // Declined: the file is as it was.
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), file);
}

TEST_F(MaintenanceEditor, TypedTextsAreCutAndTrimmedAndOnlyTheCityUpperCased) {
  WriteFile("KESTRAVO.DAT", Records({kAlpha, kBravo, kCharlie}));
  // Entry 2: a name in mixed case, a number and a port among blanks, a city in
  // lower case, each typed over the fresh field.
  const Screen next =
      Run({kDown, kEnter, "zebra Crossing\r", "  42\r", " 7 \r", "new york ny\r", kEsc, "n\r"});
  EXPECT_EQ(next, Screen::ExitProgram);

  const DirectoryTables& d = program().directory;
  // The renamed entry moves from slot 2 to slot 3, so the texts checked below are looked up at its
  // new place. Its name keeps the case in which it was typed.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{Pad("Alpha"), Pad("Charlie"), Pad("zebra Crossing")}));
  EXPECT_EQ(d.BbsNumbers[3], "42");
  EXPECT_EQ(d.OutdialPorts[3], "7");
  EXPECT_EQ(d.OutdialCities[3], Pad("NEW YORK NY"));

  // The trimmed number and port show from column 17, nothing of the old
  // texts left.
  const ScreenImage& atPort = Seen()[2 + 15 + 5].image;
  // Index 22 is 2 keys to open the editor, 15 for the name and 5 for the number. The old
  // seven-digit number is wider than "42", so the blanks behind it show that the row was cleared.
  EXPECT_EQ(RowSlice(atPort, 12, 17, 8), "42      ");
  const ScreenImage& atCity = Seen()[2 + 15 + 5 + 4].image;
  EXPECT_EQ(RowSlice(atCity, 16, 17, 5), "7    ");
  EXPECT_EQ(RunOf(atCity, 16, 17, kEditor), 47);
  EXPECT_EQ(atCity.cursorRow, 20);
  // The list reopened on line 2, now Charlie's.
  const ScreenImage& list = Seen()[Seen().size() - 3].image;
  // The keys after the editor were Esc, "n" and Enter, so the third picture from the end is the
  // list.
  EXPECT_EQ(BarLine(list), 2);
  EXPECT_EQ(ListLine(list, 2).substr(0, 7), "Charlie");
}

TEST_F(MaintenanceEditor, LongStoredNumberAndPortTextsWidenTheirFields) {
  WriteFile("KESTRAVO.DAT", Records({{"Exponent", 1.2345e20, "ROME", -32768}}));
  // Makes sure of the text the test builds on: without its leading blank it has 10 characters, two
  // more than the usual number field. The port text "-32768" has 6, one more than usual.
  ASSERT_EQ(NumberToText(1.2345e20), " 1.2345E+20");
  EXPECT_EQ(Run({kEnter, "\r", "\r", kEnd, "9\r", "\r", kEsc, "n\r"}), Screen::ExitProgram);

  const ScreenImage& atNumber = Seen()[2].image;
  EXPECT_EQ(RowSlice(atNumber, 12, 17, 10), "1.2345E+20");
  EXPECT_EQ(RunOf(atNumber, 12, 17, kField), 10);
  const ScreenImage& atPort = Seen()[3].image;
  EXPECT_EQ(RowSlice(atPort, 16, 17, 6), "-32768");
  EXPECT_EQ(RunOf(atPort, 16, 17, kField), 6);

  // The untouched number is kept whole. In the port field End stops on the
  // last column (its search for a blank leaves that column out), so the 9
  // replaces the 8 and the field stays six wide.
  EXPECT_EQ(program().directory.BbsNumbers[1], "1.2345E+20");
  // This is below the smallest 16-bit value, but the table holds it as text, and the declined save
  // means that it is not written.
  EXPECT_EQ(program().directory.OutdialPorts[1], "-32769");
}

// -------------------------------------------------------------- the deletion

class MaintenanceDeletion : public MaintenanceFixture {};

TEST_F(MaintenanceDeletion, F1OnAnyFieldOfAnEntryDeletesItAndDropsItsEdits) {
  const std::string file = Records({kDelta, kBravo, kAlpha, kCharlie});
  // Runs through all four fields: name, number, port and city.
  for (int field = 0; field < 4; ++field) {
    SCOPED_TRACE("F1 on field " + std::to_string(field));
    Fresh();
    WriteFile("KESTRAVO.DAT", file);
    program().ChangedFlag.clear();
    program().maintenanceChoice = 0;

    // Bravo is line 2 in file order.
    console().Key(kDown).Key(kEnter);
    // The fields before the open one are accepted with a new text, which must reach neither the
    // tables nor the file once F1 deletes the entry.
    for (int f = 0; f < field; ++f) console().Type("Changed\r");
    console().Key(F(1));
    EXPECT_EQ(Run({kEsc, "\r"}), Screen::ExitProgram);

    EXPECT_EQ(program().directory.EntryCount, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{Pad("Alpha"), Pad("Charlie"), Pad("Delta")}));
    // The list came back three entries long, on the same line.
    const ScreenImage& list = Seen()[Seen().size() - 2].image;
    // Three entries, two commands and two border rows make 7.
    EXPECT_EQ(ListHeight(list), 7);
    EXPECT_TRUE(ShowsKeyHelp(list));
    EXPECT_EQ(BarLine(list), 2);
    EXPECT_EQ(ListLine(list, 4), "CONFIGURATION");
    // Saved: the remaining entries in name order, nothing of the edits.
    EXPECT_EQ(ReadFile("KESTRAVO.DAT"), Records({kAlpha, kCharlie, kDelta}));
    EXPECT_EQ(program().ChangedFlag, "N");
  }
}

TEST_F(MaintenanceDeletion, DeletingTheOnlyEntryLeavesTheTwoCommands) {
  WriteFile("KESTRAVO.DAT", Records({kAlpha}));
  EXPECT_EQ(Run({kEnter, F(1), kEsc, "y\r"}), Screen::ExitProgram);
  EXPECT_EQ(program().directory.EntryCount, 0);
  // The picture at index 2 is the list after the deletion: one key opened the editor and F1 was
  // the second.
  const ScreenImage& list = Seen()[2].image;
  EXPECT_EQ(ListHeight(list), 4);
  EXPECT_EQ(ListLine(list, 1), "CONFIGURATION");
  EXPECT_EQ(ListLine(list, 2), "ADD A NEW BBS");
  // Saving an empty directory leaves a file of no bytes rather than the old record.
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), "");
}

// ------------------------------------------------------------- leaving the list

class MaintenanceLeaving : public MaintenanceFixture {};

TEST_F(MaintenanceLeaving, WithoutChangesNothingIsAsked) {
  const std::string file = Records({kBravo, kAlpha});
  for (const char* flag : {"", "N"}) {
    for (bool toConfiguration : {false, true}) {
      SCOPED_TRACE(std::string("ChangedFlag \"") + flag + "\", " +
                   (toConfiguration ? "CONFIGURATION" : "Esc"));
      Fresh();
      WriteFile("KESTRAVO.DAT", file);
      program().ChangedFlag = flag;
      program().maintenanceChoice = 3;
      const Screen next = toConfiguration ? Run({kEnter}) : Run({kEsc});
      EXPECT_EQ(next, toConfiguration ? Screen::ConfigurationUtility : Screen::ExitProgram);
      // The one picture belongs to the key that left the list; a question would have needed a
      // second key.
      EXPECT_EQ(Seen().size(), 1u);
      EXPECT_EQ(program().ChangedFlag, flag);
      EXPECT_EQ(ReadFile("KESTRAVO.DAT"), file);
      EXPECT_FALSE(test::FileExists("KESTRAVO.TMP"));
    }
  }
}

TEST_F(MaintenanceLeaving, WithChangesTheSaveQuestionComesFirst) {
  const std::string file = Records({kBravo, kAlpha});
  const std::string sorted = Records({kAlpha, kBravo});
  struct Case {
    bool toConfiguration;
    // What is typed before the Enter that ends the answer; an empty text accepts the default.
    const char* answer;
    bool saves;
  };
  // A lone "n" or "N" declines. An empty answer and "y" save, and so does "no", since the whole
  // answer is compared and not just its first letter. Both ways out of the list are tried with a
  // saving and a declining answer.
  for (const Case& c : {Case{false, "", true}, Case{false, "n", false}, Case{false, "N", false},
                        Case{false, "y", true}, Case{false, "no", true}, Case{true, "", true},
                        Case{true, "N", false}}) {
    SCOPED_TRACE(std::string(c.toConfiguration ? "CONFIGURATION" : "Esc") + ", answer \"" +
                 c.answer + "\"");
    Fresh();
    WriteFile("KESTRAVO.DAT", file);
    program().ChangedFlag.clear();
    program().maintenanceChoice = 0;

    // Accepting Bravo unchanged sorts the tables and marks them changed; the
    // list reopens on line 1, and line 3 is "CONFIGURATION".
    console().Key(kEnter).Type("\r\r\r\r");
    if (c.toConfiguration) {
      console().Key(kDown).Key(kDown).Key(kEnter);
    } else {
      console().Key(kEsc);
    }
    const Screen next = Run({std::string(c.answer) + "\r"});
    EXPECT_EQ(next, c.toConfiguration ? Screen::ConfigurationUtility : Screen::ExitProgram);

    // The question as the answer's first key was read.
    const ScreenImage& asked = Seen()[Seen().size() - 1 - std::string(c.answer).size()].image;
    // The answer and its Enter take size + 1 keys, so counting back that many pictures finds the
    // question before typing began. For "no" that is the third from the end.
    EXPECT_EQ(RowSlice(asked, 19, 22, 27), "Save changed data? [Y/n] Y ");
    EXPECT_EQ(RunOf(asked, 18, 20, kEditor), 40);
    EXPECT_EQ(asked.cursorRow, 19);
    // The prompt starts in column 22 and the default Y is its 26th character, so the cursor stands
    // on the Y in column 47 and a typed letter replaces it.
    EXPECT_EQ(asked.cursorCol, 47);
    EXPECT_FALSE(ShowsList(asked));

    EXPECT_EQ(ReadFile("KESTRAVO.DAT"), c.saves ? sorted : file);
    EXPECT_EQ(program().ChangedFlag, c.saves ? "N" : "Y");
  }
}

// ------------------------------------------------------------------ capacity

class MaintenanceCapacity : public MaintenanceFixture {
 protected:
  // Numbering from 1001 keeps the names at four digits, so file order is also name order and the
  // sort after an edit moves no record.
  static std::string Numbered(int count) {
    std::vector<BbsEntry> entries;
    for (int i = 1; i <= count; ++i)
      entries.push_back({"BBS " + std::to_string(1000 + i), 1000.0 + i, "CITY", 1});
    return Records(entries);
  }
};

TEST_F(MaintenanceCapacity, AnAdditionToAFullDirectoryIsRefusedWithANotice) {
  const std::string file = Numbered(kMaxEntries);
  WriteFile("KESTRAVO.DAT", file);
  // The blank is the key that dismisses the notice; the Esc after it leaves the list.
  EXPECT_EQ(Run({kEnd, kEnter, " ", kEsc}), Screen::ExitProgram);
  ASSERT_EQ(Seen().size(), 4u);
  const TextScreen notice = test::ScreenOf(Seen()[2].image);
  EXPECT_NE(notice.RowText(10).find("The directory is full: it holds 297 entries."),
            std::string::npos);
  EXPECT_NE(notice.RowText(11).find("Delete an entry before adding another."), std::string::npos);
  // Bells are counted from the start of the run, so the notice is compared with the picture before
  // it: it rang once.
  EXPECT_EQ(Seen()[2].bells, Seen()[1].bells + 1);
  // The list is back on "ADD A NEW BBS", nothing changed.
  EXPECT_EQ(BarLine(Last()), 20);
  // The 297 entries and two commands make 299 lines, of which the last 20 show, with the bar on
  // the bottom one.
  EXPECT_EQ(ListLine(Last(), 20), "ADD A NEW BBS");
  EXPECT_EQ(program().directory.EntryCount, kMaxEntries);
  EXPECT_EQ(program().ChangedFlag, "");
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), file);
}

TEST_F(MaintenanceCapacity, RecordsBeyondTheTablesAreNoticedOnceAndWrittenBack) {
  // One record more than the tables hold, so the last one exists only in the file.
  const std::string file = Numbered(kMaxEntries + 1);
  WriteFile("KESTRAVO.DAT", file);
  // Notice, then entry 1's city changed and the list left through
  // CONFIGURATION with a save.
  EXPECT_EQ(Run({" ", kEnter, "\r\r\r", "rome\r", kEnd, kUp, kEnter, "\r"}),
            Screen::ConfigurationUtility);
  const TextScreen notice = test::ScreenOf(Seen()[0].image);
  // The notice comes before the list is drawn, and its key has to be the first in the script.
  EXPECT_FALSE(ShowsList(Seen()[0].image));
  EXPECT_NE(notice.RowText(10).find("KESTRAVO.DAT holds 1 entry more than the list can show."),
            std::string::npos);
  EXPECT_NE(notice.RowText(11).find("They are kept in the file as they are."), std::string::npos);

  const std::string saved = ReadFile("KESTRAVO.DAT");
  // Writing only the loaded entries would make the file one record shorter.
  ASSERT_EQ(saved.size(), file.size());
  EXPECT_EQ(saved.substr(0, kRecordSize), EncodeEntry({"BBS 1001", 1001, "ROME", 1}));
  // From the second record on, the bytes must be the same, including the 298th record that never
  // got into the tables.
  EXPECT_EQ(saved.substr(kRecordSize), file.substr(kRecordSize));

  // Back from the utility: no second notice.
  const size_t before = Seen().size();
  // There is no Fresh() in between, so this is the same program opening the list again. Pictures
  // add up over the runs, which is why the count is compared with the earlier one.
  EXPECT_EQ(Run({kEsc}), Screen::ExitProgram);
  ASSERT_EQ(Seen().size(), before + 1);
  EXPECT_TRUE(ShowsList(Last()));
}

// ------------------------------------------------------------- golden screen

TEST_F(MaintenanceEditor, GoldenEditorWithAnEntryLoaded) {
  WriteFile("KESTRAVO.DAT", Records({kCharlie}));
  EXPECT_EQ(Run({kEnter, kEsc, kEsc}), Screen::ExitProgram);
  const TextScreen shown = test::ScreenOf(Seen()[1].image);
  // The text is 25 rows of 80 columns, and the blanks at the ends of the rows are part of the
  // comparison.
  EXPECT_EQ(test::ScreenText(shown),
            R"(                             ╔══════════════════╗                               
                             ║ ESC = ABORT      ║                               
                             ║ F1  = DELETE     ║                               
                             ╚══════════════════╝                               
              ╔═══════════════════════════════════════════════╗                 
              ║ Enter the BBS Name (25 Chars. Max.)           ║                 
              ║ ===================================           ║                 
              ║ Charlie                                       ║                 
              ║                                               ║                 
              ║ Enter the BBS Number (8 Chars. Max.)          ║                 
              ║ ====================================          ║                 
              ║ 5551234                                       ║                 
              ║                                               ║                 
              ║ Enter the Outdial Port number (5 Chars. Max.) ║                 
              ║ ============================================= ║                 
              ║ 1234                                          ║                 
              ║                                               ║                 
              ║ Enter the Outdial City (25 Chars. Max.)       ║                 
              ║ =======================================       ║                 
              ║ CHICAGO IL                                    ║                 
              ╚═══════════════════════════════════════════════╝                 
                                                                                
                                                                                
                                                                                
                                                                                )");
  const std::map<uint8_t, char> legend = {
      {0x07, '.'}, {0x1F, 'b'}, {kEditor, 'm'}, {kField, 'f'}, {kShadowAttr, 's'}};
  // Only the name has the field colour, as the other texts are not open yet. Shadows fall one
  // column to the left and one row down. Row 5 has no shadow from the small upper box because the
  // editor's top border covers it.
  EXPECT_EQ(test::AttrMap(shown, legend),
            R"(.............................bbbbbbbbbbbbbbbbbbbb...............................
............................sbbbbbbbbbbbbbbbbbbbb...............................
............................sbbbbbbbbbbbbbbbbbbbb...............................
............................sbbbbbbbbbbbbbbbbbbbb...............................
..............mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmfffffffffffffffffffffffffmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............smmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.................
.............sssssssssssssssssssssssssssssssssssssssssssssssss..................
................................................................................
................................................................................
................................................................................)");
  // The cursor waits on the first character of the name, so typing starts at the front of the
  // stored text.
  EXPECT_EQ(shown.CursorRow(), 8);
  EXPECT_EQ(shown.CursorCol(), 17);
}

}  // namespace
}  // namespace kestravo
