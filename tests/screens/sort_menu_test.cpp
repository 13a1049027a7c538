/*
 * Runs the sort menu on a scripted console over three boards and checks the order of the names,
 * the line the menu remembers, the window drawn and the dial queue. A test queues keys or passes
 * them to Sort, and Sort runs the menu until it returns the next screen. The runs within a test
 * share one program, so each sort starts from the order and the menu line that the run before it
 * left.
 */
#include "screens/sort_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/directory_file.h"
#include "screens/dial_menu.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::kListBar;
using test::Record;
using test::RowSlice;

// Three boards whose name, city and port orders all differ.
const std::string kBoards = Record("Mike", 5550001, "ZURICH", 300) +
                            Record("Alpha", 5550002, "MADRID", 1200) +
                            Record("Zulu", 5550003, "ATHENS", 45);

class SortMenuTest : public test::ScreenRunner {
 protected:
  // The data file has to be on disk before LoadDirectory is called, so the boards are written
  // first.
  void Fresh() override {
    ScreenRunner::Fresh();
    test::WriteFile("KESTRAVO.DAT", kBoards);
    session().OpenLine();
    LoadDirectory(program().directory);
  }

  // With an empty list the menu takes the keys already queued on the console, which is how the
  // loops below pass keys held in a vector.
  Screen Sort(std::initializer_list<std::string> steps) { return RunOnce(SortMenu, steps); }
  // Presetting the choice puts the dial menu on the entry, so Enter alone marks it. A failed
  // ASSERT here leaves only this helper, not the calling test.
  void Mark(int entry) {
    program().dialMenuChoice = static_cast<int16_t>(entry);
    console().Key(kEnter);
    ASSERT_EQ(DialMenu(program()), Screen::DialMenu);
  }
  // Entries count from 1. Five characters take in one padding blank of a four-letter name, hence
  // "Mike " and "Zulu ".
  std::string Name(int i) { return program().directory.BbsNames[i].substr(0, 5); }
  // Counts the marks by stepping two characters past each match: a line with " * *" gives 2.
  int Marks(int i) {
    const std::string& line = program().directory.DisplayLines[i];
    int n = 0;
    for (size_t at = line.find(" *"); at != std::string::npos; at = line.find(" *", at + 2)) ++n;
    return n;
  }
};

TEST_F(SortMenuTest, ShowsFourLinesAndSortsAsChosenForThisRunOnly) {
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {{kEnter}, {"Alpha", "Mike ", "Zulu "}},
      {{kDown, kEnter}, {"Zulu ", "Alpha", "Mike "}},
      // The port texts: " 1200" comes before " 300" and " 45" by character.
      {{kDown, kEnter}, {"Alpha", "Mike ", "Zulu "}},
  };
  const test::FileStamp before = test::Stamp("KESTRAVO.DAT");
  program().SortMenuChoice = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const Case& c = cases[k];
    for (const std::string& key : c.keys) console().Key(key);
    EXPECT_EQ(Sort({}), Screen::DialMenu);
    EXPECT_EQ(program().SortMenuChoice, static_cast<int16_t>(k + 1));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(Name(i), c.order[i - 1]) << i;
  }
  // The window at rows 1 to 6, columns 41 to 69, its four lines at once.
  const ScreenImage& shown = Seen().back().image;
  EXPECT_EQ(RowSlice(shown, 2, 43, 26), "Sort by BBS Name          ");
  EXPECT_EQ(RowSlice(shown, 3, 43, 26), "Sort by Outdial City      ");
  EXPECT_EQ(RowSlice(shown, 4, 43, 26), "Sort by Port Number       ");
  EXPECT_EQ(RowSlice(shown, 5, 43, 26), "Exit Sort                 ");
  EXPECT_EQ(shown.At(6, 41).ch, 200);         // ╚
  EXPECT_EQ(shown.At(6, 69).ch, 188);         // ╝
  EXPECT_EQ(shown.At(4, 43).attr, kListBar);  // reopened on the line chosen last
  EXPECT_EQ(test::Stamp("KESTRAVO.DAT"), before);
}

TEST_F(SortMenuTest, ExitSortAndEscChangeNothingAndReopenOnTheirLine) {
  const std::string before = program().directory.BbsNames[1];
  EXPECT_EQ(Sort({kEnd, kEnter}), Screen::DialMenu);
  EXPECT_EQ(program().SortMenuChoice, 4);
  EXPECT_EQ(program().directory.BbsNames[1], before);
  // Choosing "Exit Sort" stored 4, so this run opens on row 5. Esc stores 0, so the next one opens
  // on row 2.
  EXPECT_EQ(Sort({kEsc}), Screen::DialMenu);
  EXPECT_EQ(Seen().back().image.At(5, 43).attr, kListBar);  // on "Exit Sort"
  EXPECT_EQ(program().SortMenuChoice, 0);
  EXPECT_EQ(program().directory.BbsNames[1], before);
  EXPECT_EQ(Sort({kEsc}), Screen::DialMenu);
  EXPECT_EQ(Seen().back().image.At(2, 43).attr, kListBar);  // on the first line
}

// The queue names positions, and a sort moves entries: the marks and the
// queue follow the entries the user marked.
TEST_F(SortMenuTest, MarkedEntriesAreFollowedThroughEverySort) {
  // Positions are those of the file: Mike 1, Alpha 2, Zulu 3. The queue 3, 1, 3 must become 3, 2,
  // 3 after the sort by name and 1, 3, 1 after the sort by city.
  Mark(3);  // Zulu
  Mark(1);  // Mike
  Mark(3);  // Zulu again
  const std::vector<std::vector<std::string>> keysPerSort = {
      {kEnter}, {kDown, kEnter}, {kDown, kEnter}};
  for (const auto& keys : keysPerSort) {
    for (const std::string& key : keys) console().Key(key);
    Sort({});
    SCOPED_TRACE("sort " + std::to_string(program().SortMenuChoice));
    const DialQueue& q = program().queue;
    ASSERT_EQ(q.Length, 3);
    EXPECT_EQ(Name(q.entries[1]), "Zulu ");
    EXPECT_EQ(Name(q.entries[2]), "Mike ");
    EXPECT_EQ(Name(q.entries[3]), "Zulu ");
    for (int i = 1; i <= 3; ++i) {
      const int expected = Name(i) == "Zulu " ? 2 : Name(i) == "Mike " ? 1 : 0;
      EXPECT_EQ(Marks(i), expected) << Name(i);
    }
  }
}

}  // namespace
}  // namespace kestravo
