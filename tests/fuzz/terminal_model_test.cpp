// The terminal model that the line path's fuzz target replays the renderer's
// output through: it reproduces what the renderer draws, and it refuses
// every control the renderer never sends, so the target can tell a byte of
// the line that reached the terminal.
#include "support/terminal_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/ansi_renderer.h"
#include "terminal/cp437.h"
#include "ui/text_screen.h"

namespace kestravo::test {
namespace {

TEST(TerminalModel, ShowsWhatTheRendererDrawsThroughScrollsAndRepaints) {
  TextScreen screen;
  screen.SetColor(kLightGray, kBlue);
  screen.Clear();
  TerminalShows shows;
  TerminalModel model(true);
  uint64_t shown = 0;
  std::vector<ScrollStep> scrolls;
  const std::vector<std::string> texts = {
      "Dialing Alpha in CITY\r", "\x01\x1b\x7f\xdb\xb0 glyphs of every kind\r",
      std::string(30, '\r') + "scrolled off", "\tblinking", std::string(500, 'x')};
  for (size_t step = 0; step < texts.size(); ++step) {
    SCOPED_TRACE(step);
    screen.SetColor(static_cast<int>(step * 5 % 32), static_cast<int>(step % 8));
    screen.Print(texts[step]);
    screen.Scrolls().Since(shown, scrolls);
    shown = screen.Scrolls().Count();
    std::string frame;
    RenderFrame(shows, screen.Image(), RenderOptions{}, scrolls, frame);
    ASSERT_TRUE(model.Feed(frame)) << model.Fault();
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        ASSERT_EQ(model.At(r, c).ch, kCp437ToUnicode[screen.CharAt(r, c)]) << r << "," << c;
  }
}

TEST(TerminalModel, RefusesEveryControlTheRendererNeverSends) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a title (OSC)", "\x1b]0;owned\a"},
      {"a reset (RIS)",
       "\x1b"
       "c"},
      {"a line erase with a number", "\x1b[2K"},
      {"mouse reporting", "\x1b[?1000h"},
      {"a screen erase of part", "\x1b[J"},
      {"a device status request", "\x1b[6n"},
      {"CSI as a C1 character",
       "\xc2\x9b"
       "31m"},
      {"an overlong slash", "\xe0\x80\xaf"},
      {"shift out", "\x0e"},
      {"delete", "\x7f"},
      {"a lone continuation byte", "\x80"},
      {"a sequence broken by a line feed", "\x1b[1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalModel model(true);
    EXPECT_FALSE(model.Feed("ok " + c.bytes + " after"));
    EXPECT_FALSE(model.Fault().empty());
  }
  // In ASCII mode any byte above 127 is one too.
  TerminalModel ascii(false);
  EXPECT_FALSE(ascii.Feed("caf\xc3\xa9"));
}

}  // namespace
}  // namespace kestravo::test
