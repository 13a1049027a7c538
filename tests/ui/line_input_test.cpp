#include "ui/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_console.h"

namespace kestravo {
namespace {

using test::ScriptedConsole;
namespace k = test::keys;

struct LineRun {
  ScriptedConsole console;
  Tui tui{console};
  std::string result;

  // Row 10 full of dots in grey on black; the line starts at `col` in
  // yellow on blue.
  LineRun(int col, std::initializer_list<PcKey> keys) {
    tui.screen.Fill(10, 1, 80, '.', 0x07);
    tui.screen.ShowCursor(false);
    tui.screen.SetColor(kYellow, kBlue);
    tui.screen.Locate(10, col);
    console.Keys(keys);
    result = ReadLineWithEcho(tui);
  }
  std::string Row() const { return tui.screen.RowText(10); }
};

TEST(LineInputEcho, TypedKeysEditTheLine) {
  struct Case {
    std::string label;
    std::vector<PcKey> keys;
    std::string result;
    std::string shown;  // columns 1 to 10 afterwards
  };
  const std::vector<Case> cases = {
      {"plain", {"a", "b", k::kEnter}, "ab", "...ab    ."},
      {"backspace", {"a", "b", "c", k::kBackspace, "d", k::kEnter}, "abd", "...abd   ."},
      {"no further than the start",
       {"a", k::kBackspace, k::kBackspace, k::kBackspace, "x", k::kEnter},
       "x",
       "...x     ."},
      {"extended keys", {"a", k::kLeft, k::F(1), k::kDel, "b", k::kEnter}, "ab", "...ab    ."},
      {"control characters", {"a", "\t", "\x0c", "\a", "\n", "b", k::kEnter}, "ab", "...ab    ."},
      {"code page characters", {"\x80", "\xFE", k::kEnter}, "\x80\xFE", "...\x80\xFE    ."},
      {"nothing", {k::kEnter}, "", "...      ."},
      {"esc", {"a", "b", k::kEsc}, "", "...      ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cells a typed and erased character leaves are blank in the line's
    // colours; set them up so only the echo shows.
    ScriptedConsole console;
    Tui tui{console};
    tui.screen.Fill(10, 1, 80, '.', 0x07);
    tui.screen.Fill(10, 4, 6, ' ', 0x1E);
    tui.screen.SetColor(kYellow, kBlue);
    tui.screen.Locate(10, 4);
    for (const PcKey& key : c.keys) console.Key(key);
    EXPECT_EQ(ReadLineWithEcho(tui), c.result);
    EXPECT_EQ(tui.screen.RowText(10).substr(0, 10), c.shown);
    EXPECT_EQ(tui.screen.RowText(11), std::string(80, ' '));
    EXPECT_EQ(tui.screen.BellCount(), 0);
    EXPECT_EQ(console.Starved(), 0);
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
}

TEST(LineInputEcho, PrintsInTheCurrentColoursAtTheCursor) {
  LineRun run(5, {"h", "i", k::kEnter});
  EXPECT_EQ(run.result, "hi");
  EXPECT_EQ(run.Row().substr(0, 8), "....hi..");
  EXPECT_EQ(run.tui.screen.AttrAt(10, 5), 0x1E);
  EXPECT_EQ(run.tui.screen.AttrAt(10, 6), 0x1E);
  EXPECT_EQ(run.tui.screen.AttrAt(10, 7), 0x07);
  EXPECT_EQ(run.tui.screen.CursorRow(), 10);
  EXPECT_EQ(run.tui.screen.CursorCol(), 7);
}

TEST(LineInputEcho, BackspaceBlanksInTheCurrentColours) {
  LineRun run(5, {"h", "i", k::kBackspace, k::kEnter});
  EXPECT_EQ(run.result, "h");
  EXPECT_EQ(run.Row().substr(0, 8), "....h ..");
  EXPECT_EQ(run.tui.screen.AttrAt(10, 6), 0x1E);
  EXPECT_EQ(run.tui.screen.CursorCol(), 6);
}

TEST(LineInputEcho, CursorShowsWhileWaitingAndIsThenPutBack) {
  LineRun run(5, {"x", k::kEnter});
  // The console was last shown the screen as Enter was awaited.
  EXPECT_TRUE(run.console.LastImage().cursorVisible);
  EXPECT_EQ(run.console.LastImage().cursorCol, 6);
  EXPECT_EQ(run.console.Presents(), 2);  // once before each key
  EXPECT_FALSE(run.tui.screen.CursorVisible());
}

TEST(LineInputEcho, TypingStopsBeforeTheLastColumn) {
  LineRun run(77, {"a", "b", "c", "d", "e", k::kBackspace, "z", k::kEnter});
  // c takes column 79, d and e find no room; Backspace erases c.
  EXPECT_EQ(run.result, "abz");
  EXPECT_EQ(run.Row().substr(74), "..abz.");
  EXPECT_EQ(run.tui.screen.CursorRow(), 10);
  EXPECT_EQ(run.tui.screen.RowText(11), std::string(80, ' '));
}

}  // namespace
}  // namespace kestravo
