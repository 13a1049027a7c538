/*
 * Drives SaveDirectory through a scripted console and checks both what reaches KESTRAVO.DAT and
 * what the question window looks like. Each run seeds the directory tables with one entry, sets
 * ChangedFlag to "Y" and paints a known background before the typed answer is queued, since the
 * answer must be waiting when the question reads it. One test covers how answers are judged; the
 * other compares the window's text, colours and cursor with the last image shown.
 */
#include "screens/save_question.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "directory/bbs_entry.h"
#include "support/directory_records.h"
#include "support/screen_dump.h"
#include "support/screen_runner.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::Pad;
using test::Record;

// A visible character in every cell makes both the window's shadow and any cell not restored
// afterwards show up in a comparison.
void FillBackground(TextScreen& screen) {
  for (int r = 1; r <= kScreenRows; ++r) screen.Fill(r, 1, kScreenCols, '.', 0x07);
}

class DirectorySaveQuestion : public test::ScreenRunner {
 protected:
  DirectorySaveQuestion() : ScreenRunner(kMaintenanceMode) {}

  // The tables are filled from index 1, and the numbers carry a leading space. These values must
  // match the Record built as newFile, or the saving cases fail.
  static void OneEntry(DirectoryTables& tables) {
    tables.BbsNames[1] = Pad("Night Owl");
    tables.BbsNumbers[1] = " 5551234";
    tables.OutdialPorts[1] = " 1234";
    tables.OutdialCities[1] = Pad("BOSTON");
    tables.EntryCount = 1;
  }
};

// The whole answer counts, not its first letter: "NO", " N" and "N " all save, and so does Enter
// alone, which leaves the default "Y".
TEST_F(DirectorySaveQuestion, OnlyNInEitherCaseDeclines) {
  const std::string oldFile = Record("Old Board", 5550000, "OLDTOWN", 1);
  const std::string newFile = Record("Night Owl", 5551234, "BOSTON", 1234);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"N", false}, {"n", false}, {"", true},   {"y", true}, {"Y", true},
      {"NO", true}, {" N", true}, {"N ", true}, {"x", true},
  };
  for (const auto& [answer, saves] : cases) {
    SCOPED_TRACE("answer \"" + answer + "\"");
    // Put back for each case, because a case that saved has replaced the contents.
    test::WriteFile("KESTRAVO.DAT", oldFile);
    Fresh();
    OneEntry(program().directory);
    program().ChangedFlag = "Y";
    FillBackground(program().tui.screen);
    const ScreenImage before = program().tui.screen.Image();
    console().Type(answer).Key(test::keys::kEnter);

    RunOnce(SaveDirectory);

    EXPECT_EQ(test::ReadFile("KESTRAVO.DAT"), saves ? newFile : oldFile);
    // Declining leaves the flag at "Y", so the changes still count as unsaved.
    EXPECT_EQ(program().ChangedFlag, saves ? "N" : "Y");
    EXPECT_FALSE(test::FileExists("KESTRAVO.TMP"));
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        ASSERT_EQ(program().tui.screen.CellAt(r, c), before.At(r, c)) << r << "," << c;
  }
}

// Rows 18 to 21 while the answer is read, "n" typed over the default "Y".
constexpr const char* kQuestionRows =
    R"(...................╔══════════════════════════════════════╗.....................
.................. ║ Save changed data? [Y/n] n           ║.....................
.................. ╚══════════════════════════════════════╝.....................
..................                                        ......................)";
// The shadow lies one column left of the box and one row below it: the box spans columns 20 to 59,
// the shadow's bottom row 19 to 58.
constexpr const char* kQuestionAttrs =
    R"(...................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................
..................sMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................
..................sMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................
..................ssssssssssssssssssssssssssssssssssssssss......................)";

TEST_F(DirectorySaveQuestion, WindowShowsTheQuestionAndTheTypedAnswer) {
  OneEntry(program().directory);
  program().ChangedFlag = "Y";
  FillBackground(program().tui.screen);
  // Hidden beforehand so that the question has to show it and then hide it again.
  program().tui.screen.ShowCursor(false);
  console().Type("n").Key(test::keys::kEnter);

  RunOnce(SaveDirectory);

  // The console was last shown the screen as it stood when Enter was read.
  const ScreenImage& shown = console().LastImage();
  const TextScreen screen = test::ScreenOf(shown);
  EXPECT_EQ(test::ScreenRows(screen, 18, 21), kQuestionRows);
  const std::map<uint8_t, char> legend = {{0x07, '.'}, {0x5F, 'M'}, {0x88, 's'}};
  EXPECT_EQ(test::AttrRows(screen, legend, 18, 21), kQuestionAttrs);
  EXPECT_EQ(shown.cursorRow, 19);
  // The prompt fills columns 22 to 46, "n" lands in 47, and the cursor waits in 48.
  EXPECT_EQ(shown.cursorCol, 48);
  EXPECT_TRUE(shown.cursorVisible);
  EXPECT_FALSE(program().tui.screen.CursorVisible());  // put back afterwards
  EXPECT_EQ(program().ChangedFlag, "Y");
}

}  // namespace
}  // namespace kestravo
