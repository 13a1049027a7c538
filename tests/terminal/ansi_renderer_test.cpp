#include "terminal/ansi_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux_session.h"
#include "terminal/cp437.h"
#include "ui/text_screen.h"

namespace kestravo {
namespace {

std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int CountSgr(const std::string& bytes) {
  int count = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
    if (j < bytes.size() && bytes[j] == 'm') ++count;
  }
  return count;
}

// A terminal that has shown `image` in full.
TerminalShows Showing(const ScreenImage& image) {
  TerminalShows shows;
  std::string ignored;
  RenderFrame(shows, image, RenderOptions{}, ignored);
  return shows;
}

std::string Render(TerminalShows& shows, const ScreenImage& next, bool utf8 = true) {
  std::string out;
  RenderOptions options;
  options.utf8 = utf8;
  RenderFrame(shows, next, options, out);
  return out;
}

// A window over a black desktop, as the program's are: a double frame, an interior of item lines
// with a bar on one of them, a shadow right of and below the frame, and on
// some rows words in other colours left and right of the window, which a
// terminal scroll moves although the screen's scroll did not.
class WindowScene {
 public:
  static constexpr int kTop = 3, kLeft = 20, kBottom = 16, kRight = 52;
  static constexpr int kFirstRow = kTop + 1, kLastRow = kBottom - 1;

  WindowScene() {
    // A border in the last column keeps every cell of a row ahead of a
    // written one: tmux's capture leaves out the erased cells at a row's end.
    for (int r = 1; r <= kScreenRows; ++r) {
      screen.Fill(r, 1, kScreenCols - 1, ' ', 0x07);
      screen.PutCell(r, kScreenCols, 179, 0x07);
    }
    for (int r : {2, 7, 12, 20}) {
      screen.PutText(r, 3, "Left " + std::to_string(r), 0x1E);
      screen.PutText(r, 62, "Right " + std::to_string(r), 0x2F);
    }
    screen.PutCell(kTop, kLeft, 201, 0x1F);
    screen.PutCell(kTop, kRight, 187, 0x1F);
    screen.PutCell(kBottom, kLeft, 200, 0x1F);
    screen.PutCell(kBottom, kRight, 188, 0x1F);
    screen.Fill(kTop, kLeft + 1, kRight - kLeft - 1, 205, 0x1F);
    screen.Fill(kBottom, kLeft + 1, kRight - kLeft - 1, 205, 0x1F);
    for (int r = kFirstRow; r <= kLastRow; ++r) {
      screen.PutCell(r, kLeft, 186, 0x1F);
      screen.PutCell(r, kRight, 186, 0x1F);
      Item(r, r - kTop);
    }
    for (int r = kTop + 1; r <= kBottom + 1; ++r) Shade(r, kRight + 1, 2);
    Shade(kBottom + 1, kLeft + 2, kRight - kLeft + 1);
    screen.Locate(kFirstRow, kLeft + 2);
  }

  // Item `number` on `row`, of a length that varies, blank to the frame.
  void Item(int row, int number, uint8_t attr = 0x1F) {
    std::string text = std::to_string(number) + " ";
    uint32_t seed = static_cast<uint32_t>(number) * 2654435761u;
    for (int i = 0; i < 20 + number % 9; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>('A' + (seed >> 16) % 26);
    }
    text.resize(kRight - kLeft - 1, ' ');
    screen.PutText(row, kLeft + 1, text, attr);
  }
  void Bar(int row, bool on) {
    for (int c = kLeft + 1; c < kRight; ++c)
      screen.PutCell(row, c, screen.CharAt(row, c), on ? 0x4F : 0x1F);
  }
  void ScrollUp(uint8_t fill = 0x07) {
    screen.ScrollUp(kFirstRow, kLeft + 1, kLastRow, kRight - 1, fill);
  }
  void ScrollDown(uint8_t fill = 0x07) {
    screen.ScrollDown(kFirstRow, kLeft + 1, kLastRow, kRight - 1, fill);
  }

  // Renders the screen with the scrolls made since the last frame.
  std::string Frame(TerminalShows& shows, int terminalCols = kScreenCols) {
    std::vector<ScrollStep> steps;
    screen.Scrolls().Since(shown_, steps);
    shown_ = screen.Scrolls().Count();
    RenderOptions options;
    options.terminalCols = terminalCols;
    std::string out;
    RenderFrame(shows, screen.Image(), options, steps, out);
    return out;
  }

  TextScreen screen;

 private:
  void Shade(int row, int col, int count) {
    for (int c = col; c < col + count && c <= kScreenCols; ++c)
      screen.PutCell(row, c, screen.CharAt(row, c), 0x08);
  }
  uint64_t shown_ = 0;
};

// The bytes without any scroll record, from the same starting point.
std::string PlainRender(TerminalShows shows, const ScreenImage& next) {
  return Render(shows, next);
}

TEST(AnsiRendererChanges, OneChangedCellIsShortWithOneSgr) {
  ScreenImage before;
  TerminalShows shows = Showing(before);
  ScreenImage next = before;
  next.At(12, 40) = Cell{'X', 0x1F};
  const std::string out = Render(shows, next);
  EXPECT_EQ(Visible(out), Visible("\x1b[12;40H\x1b[97;44mX\x1b[1H"));
  EXPECT_EQ(CountSgr(out), 1);
  // Drawn once, the same frame again costs nothing.
  EXPECT_EQ(Visible(Render(shows, next)), "");
}

TEST(AnsiRendererChanges, AttributeIsRememberedBetweenCells) {
  ScreenImage before;
  TerminalShows shows = Showing(before);
  ScreenImage next = before;
  for (int col = 10; col < 20; ++col) next.At(3, col) = Cell{'a', 0x4E};
  next.At(9, 70) = Cell{'b', 0x4E};  // far away, same attribute
  next.At(20, 5) = Cell{'c', 0x4E};
  const std::string out = Render(shows, next);
  EXPECT_EQ(CountSgr(out), 1) << Visible(out);
  // The run is written without moves between its cells.
  EXPECT_NE(out.find("aaaaaaaaaa"), std::string::npos) << Visible(out);

  // Going back to a known attribute only names the parts that differ.
  ScreenImage third = next;
  third.At(3, 10) = Cell{'d', 0x4F};
  EXPECT_EQ(Visible(Render(shows, third)), Visible("\x1b[3;10H\x1b[97md\x1b[1H"));
}

TEST(AnsiRendererChanges, CursorFollowsTheLastWrittenCell) {
  ScreenImage before;
  TerminalShows shows = Showing(before);
  ScreenImage next = before;
  next.At(5, 1) = Cell{'A', 0x07};
  next.At(5, 2) = Cell{'B', 0x07};
  next.cursorRow = 5;
  next.cursorCol = 3;
  // The cursor is left right after B: no move at the end.
  EXPECT_EQ(Visible(Render(shows, next)), Visible("\x1b[5HAB"));
  // Back along the same row is a short move too.
  next.At(5, 40) = Cell{'C', 0x07};
  EXPECT_EQ(Visible(Render(shows, next)), Visible("\x1b[37CC\x1b[38D"));
}

TEST(AnsiRendererChanges, SmallGapsAreRewrittenOrSkipped) {
  ScreenImage before;
  TerminalShows shows = Showing(before);
  ScreenImage next = before;
  next.At(7, 10) = Cell{'x', 0x07};
  next.At(7, 12) = Cell{'y', 0x07};  // one unchanged blank between: rewrite it
  next.At(7, 30) = Cell{'z', 0x07};  // far: move forward
  next.At(8, 1) = Cell{'w', 0x07};   // next row: carriage return and line feed
  next.cursorRow = 8;
  next.cursorCol = 2;
  EXPECT_EQ(Visible(Render(shows, next)), Visible("\x1b[7;10Hx y\x1b[17Cz\r\nw"));
}

TEST(AnsiRendererScroll, AScrolledInteriorIsScrolledByTheTerminal) {
  WindowScene scene;
  TerminalShows shows;
  scene.Frame(shows);
  scene.ScrollUp();
  scene.Item(WindowScene::kLastRow, 13);
  const std::string plain = PlainRender(shows, scene.screen.Image());
  const std::string out = scene.Frame(shows);
  // The interior's rows as the region, one line up in the fill colours, the
  // region reset; the cursor is then at home and moved back from there.
  EXPECT_NE(out.find("\x1b[4;15r\x1b[S\x1b[r"), std::string::npos) << Visible(out);
  EXPECT_LT(out.size() * 3, plain.size() * 2) << Visible(out);
  EXPECT_EQ(shows.image, scene.screen.Image());
  // Shown, the same scrolls are not made again.
  EXPECT_EQ(Visible(scene.Frame(shows)), "");
}

TEST(AnsiRendererScroll, RepeatedScrollsAreOneCommandAndDownIsReverse) {
  struct Case {
    int ups;
    int downs;
    std::string command;  // "": the cells alone are cheaper
  };
  const std::vector<Case> cases = {
      {3, 0, "\x1b[4;15r\x1b[3S"},
      {0, 1, "\x1b[4;15r\x1b[T"},
      {0, 2, "\x1b[4;15r\x1b[2T"},
      // Up and back down again leaves all but the top line where it was.
      {1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ups) + " up, " + std::to_string(c.downs) + " down");
    WindowScene scene;
    TerminalShows shows;
    scene.Frame(shows);
    for (int i = 0; i < c.ups; ++i) scene.ScrollUp();
    for (int i = 0; i < c.downs; ++i) scene.ScrollDown();
    scene.Item(WindowScene::kFirstRow, 40);
    scene.Item(WindowScene::kLastRow, 41);
    const std::string plain = PlainRender(shows, scene.screen.Image());
    const std::string out = scene.Frame(shows);
    if (c.command.empty()) {
      EXPECT_EQ(Visible(out), Visible(plain));
    } else {
      EXPECT_NE(out.find(c.command), std::string::npos) << Visible(out);
      EXPECT_LT(out.size(), plain.size());
    }
    EXPECT_EQ(shows.image, scene.screen.Image());
  }
}

TEST(AnsiRendererScroll, NoTerminalScrollWhereItDoesNotPay) {
  struct Case {
    std::string name;
    void (*change)(TextScreen&);
  };
  const std::vector<Case> cases = {
      // A blank interior looks the same scrolled: nothing is to be drawn.
      {"blank rows", [](TextScreen& s) { s.ScrollUp(5, 10, 12, 40, 0x07); }},
      // A single row cannot be a scroll region; it is only blanked.
      {"one row", [](TextScreen& s) { s.ScrollUp(7, 1, 7, 80, 0x1F); }},
      // Cleared after the scroll: nothing of it is left to use.
      {"cleared after",
       [](TextScreen& s) {
         s.ScrollDown(1, 1, 25, 80, 0x07);
         s.SetColor(kYellow, kBlue);
         s.Clear();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.PutText(1, 1, "Title line of the screen", 0x1F);
    screen.PutText(20, 1, "Status at the bottom", 0x70);
    TerminalShows shows = Showing(screen.Image());
    const uint64_t shown = screen.Scrolls().Count();
    c.change(screen);
    std::vector<ScrollStep> steps;
    ASSERT_TRUE(screen.Scrolls().Since(shown, steps));
    ASSERT_FALSE(steps.empty());
    const std::string plain = PlainRender(shows, screen.Image());
    std::string out;
    RenderFrame(shows, screen.Image(), RenderOptions{}, steps, out);
    EXPECT_EQ(Visible(out), Visible(plain));
    EXPECT_EQ(shows.image, screen.Image());
  }
}

// What the dialer shows while it waits for a call: lines of text from the
// line, ended by CR, printed in pieces of many sizes (one key's echo, a
// fraction of a line, a rest's worth, a full receive ring) over a screen
// that scrolls as a whole. Each piece is one frame.
struct LineStream {
  LineStream() {
    screen.SetColor(kLightGray, kBlue);
    screen.Clear();
    screen.SetColor(kWhite, kRed);
    screen.Print("Dialing Bench Board in TESTVILLE", true);
    screen.SetColor(kLightGray, kBlue);
    screen.Print("", true);
    uint32_t seed = 7;
    for (int line = 0; line < 600; ++line) {
      const int length = 1 + line * 37 % 79;
      for (int c = 0; c < length; ++c) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>(c % 9 == 8 ? ' ' : 'a' + (seed >> 16) % 26);
      }
      text += '\r';
    }
  }
  // Prints the next `bytes` of the text; false when it has run out.
  bool Next(size_t bytes) {
    if (at >= text.size()) return false;
    const size_t n = std::min(bytes, text.size() - at);
    screen.Print(std::string_view(text).substr(at, n));
    at += n;
    return true;
  }
  // The frame for what was printed since the last one.
  std::string Frame(TerminalShows& shows) {
    std::vector<ScrollStep> steps;
    screen.Scrolls().Since(shown, steps);
    shown = screen.Scrolls().Count();
    std::string out;
    RenderFrame(shows, screen.Image(), RenderOptions{}, steps, out);
    return out;
  }

  TextScreen screen;
  std::string text;
  size_t at = 0;
  uint64_t shown = 0;
};

constexpr size_t kPieceSizes[] = {1, 12, 40, 115, 300, 2048, 3, 80, 81};

// Every frame is either the changed cells alone, byte for byte as a frame
// without the scrolls would be, or a terminal scroll that costs fewer bytes
// than they do; either way the renderer then knows the terminal to show the
// screen exactly.
TEST(AnsiRendererScroll, LineTextIsTheShorterOfScrollAndCells) {
  LineStream stream;
  TerminalShows shows;
  stream.Frame(shows);
  int scrolled = 0;
  int plainFrames = 0;
  for (size_t i = 0; stream.Next(kPieceSizes[i % std::size(kPieceSizes)]); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::string plain = PlainRender(shows, stream.screen.Image());
    const std::string out = stream.Frame(shows);
    if (out == plain) {
      ++plainFrames;
    } else {
      EXPECT_LT(out.size(), plain.size()) << Visible(out);
      EXPECT_NE(out.find("\x1b[1;25r\x1b["), std::string::npos) << Visible(out);
      ++scrolled;
    }
    EXPECT_EQ(shows.image, stream.screen.Image());
  }
  // Both kinds were met: scrolls for small pieces, cells for a ring's worth.
  EXPECT_GT(scrolled, 20);
  EXPECT_GT(plainFrames, 10);
}

TEST(AnsiRendererScroll, TheRecordKeepsTheLatestScrollsInOrder) {
  TextScreen screen;
  const uint64_t start = screen.Scrolls().Count();
  screen.ScrollUp(2, 5, 9, 30, 0x1F);
  screen.ScrollDown(0, 0, 99, 99, 0x70);  // brought onto the screen: rows 1 to 25
  screen.ScrollUp(9, 5, 2, 30, 0x1F);     // an empty rectangle is no scroll
  std::vector<ScrollStep> steps;
  ASSERT_TRUE(screen.Scrolls().Since(start, steps));
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], (ScrollStep{2, 9, true, 0x1F}));
  EXPECT_EQ(steps[1], (ScrollStep{1, 25, false, 0x70}));
  // More scrolls than it keeps: the ones before cannot be told any more.
  for (int i = 0; i < ScrollRecord::kKept; ++i) screen.ScrollUp(1, 1, 25, 80, 0x07);
  EXPECT_FALSE(screen.Scrolls().Since(start, steps));
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(screen.Scrolls().Since(screen.Scrolls().Count() - ScrollRecord::kKept, steps));
  EXPECT_EQ(steps.size(), static_cast<size_t>(ScrollRecord::kKept));
  EXPECT_FALSE(screen.Scrolls().Since(screen.Scrolls().Count() + 1, steps));
}

TEST(AnsiRendererScroll, PastColumn80AWiderTerminalIsClearedAgain) {
  WindowScene scene;
  TerminalShows shows;
  scene.Frame(shows, 100);
  scene.ScrollUp();
  scene.ScrollDown();
  scene.ScrollDown();
  const std::string out = scene.Frame(shows, 100);
  // Rows 4 and 5 were uncovered (row 15 by the first scroll moved away).
  EXPECT_NE(out.find("\x1b[r\x1b[0m\x1b[4;81H\x1b[K\x1b[5;81H\x1b[K"), std::string::npos)
      << Visible(out);
  EXPECT_EQ(out.find("\x1b[15;81H"), std::string::npos) << Visible(out);
  // An 80-column terminal needs none of it.
  WindowScene narrow;
  TerminalShows narrowShows;
  narrow.Frame(narrowShows);
  narrow.ScrollUp();
  EXPECT_EQ(narrow.Frame(narrowShows).find(";81H"), std::string::npos);
}

TEST(AnsiRendererColours, PcColoursMapToAnsi) {
  struct Case {
    uint8_t attr;
    std::string sgr;
  };
  const std::vector<Case> cases = {
      {0x07, "\x1b[0;37;40m"},   {0x01, "\x1b[0;34;40m"},   {0x02, "\x1b[0;32;40m"},
      {0x03, "\x1b[0;36;40m"},   {0x04, "\x1b[0;31;40m"},   {0x05, "\x1b[0;35;40m"},
      {0x06, "\x1b[0;33;40m"},   {0x00, "\x1b[0;30;40m"},   {0x08, "\x1b[0;90;40m"},
      {0x09, "\x1b[0;94;40m"},   {0x0A, "\x1b[0;92;40m"},   {0x0B, "\x1b[0;96;40m"},
      {0x0C, "\x1b[0;91;40m"},   {0x0D, "\x1b[0;95;40m"},   {0x0E, "\x1b[0;93;40m"},
      {0x0F, "\x1b[0;97;40m"},   {0x10, "\x1b[0;30;44m"},   {0x40, "\x1b[0;30;41m"},
      {0x60, "\x1b[0;30;43m"},   {0x30, "\x1b[0;30;46m"},   {0x50, "\x1b[0;30;45m"},
      {0x70, "\x1b[0;30;47m"},   {0x5F, "\x1b[0;97;45m"},   {0x4F, "\x1b[0;97;41m"},
      {0x8F, "\x1b[0;97;40;5m"}, {0xCE, "\x1b[0;93;41;5m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    std::string out;
    AppendAttributeChange(out, -1, c.attr);
    EXPECT_EQ(Visible(out), Visible(c.sgr));
  }
}

TEST(AnsiRendererColours, ChangesNameOnlyWhatDiffers) {
  struct Case {
    int from;
    uint8_t to;
    std::string sgr;
  };
  const std::vector<Case> cases = {
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[97m"},
      {0x1F, 0x4F, "\x1b[41m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m"},
      {0x1E, 0x9F, "\x1b[97;5m"},
      {0x4E, 0x21, "\x1b[34;42m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    std::string out;
    AppendAttributeChange(out, c.from, c.to);
    EXPECT_EQ(Visible(out), Visible(c.sgr));
  }
}

TEST(AnsiRendererCursor, ShapeAndVisibility) {
  ScreenImage image;
  image.cursorRow = 4;
  image.cursorCol = 9;
  TerminalShows shows = Showing(image);
  EXPECT_EQ(shows.cursorStyle, 4);  // lines 6 to 7: an underline
  image.scanFirst = 0;
  EXPECT_EQ(Visible(Render(shows, image)), Visible("\x1b[2 q"));
  image.cursorVisible = false;
  EXPECT_EQ(Visible(Render(shows, image)), Visible("\x1b[?25l"));
  EXPECT_EQ(Visible(Render(shows, image)), "");
  // Moving a hidden cursor costs nothing until it is shown again.
  image.cursorRow = 20;
  EXPECT_EQ(Visible(Render(shows, image)), "");
  image.cursorVisible = true;
  image.scanFirst = 6;
  EXPECT_EQ(Visible(Render(shows, image)), Visible("\x1b[4 q\x1b[20;9H\x1b[?25h"));

  EXPECT_EQ(CursorStyleFor(6, 7), 4);
  EXPECT_EQ(CursorStyleFor(7, 7), 4);
  EXPECT_EQ(CursorStyleFor(0, 7), 2);
  EXPECT_EQ(CursorStyleFor(4, 7), 2);
}

TEST(AnsiRendererRepaint, FirstFrameAndFullRepaintDrawEverything) {
  ScreenImage image;
  TerminalShows shows;
  std::string first = Render(shows, image);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u) << Visible(first.substr(0, 20));
  EXPECT_GE(first.size(), 2000u);
  std::string again;
  RenderOptions full;
  full.fullRepaint = true;
  RenderFrame(shows, image, full, again);
  EXPECT_EQ(Visible(again), Visible(first));
}

TEST(AnsiRendererRepaint, AsciiLookAlikesWhenNotUtf8) {
  ScreenImage image;
  for (int code = 0; code < 256; ++code) image.cells[code] = Cell{static_cast<uint8_t>(code), 0x07};
  TerminalShows shows;
  const std::string out = Render(shows, image, false);
  for (unsigned char c : out) {
    ASSERT_LT(c, 0x80) << "a byte outside ASCII";
    if (c < 0x20) {
      ASSERT_TRUE(c == '\x1b' || c == '\r' || c == '\n') << static_cast<int>(c);
    }
  }
  TerminalShows again = Showing(image);
  ScreenImage next = image;
  next.At(1, 1) = Cell{196, 0x07};  // a single horizontal line
  next.At(1, 2) = Cell{130, 0x07};  // e acute
  next.At(1, 3) = Cell{16, 0x07};   // right-pointing triangle
  EXPECT_EQ(Visible(Render(again, next, false)), Visible("-e>\r"));
}

TEST(Cp437LookAlikes, TablesAgree) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char ascii = kCp437ToAscii[code];
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F);
    if (code >= 32 && code < 127) {
      EXPECT_EQ(ascii, static_cast<char>(code));
    }
    // Every glyph the PC shows leads back to a code showing the same glyph.
    const int back = UnicodeToCp437(kCp437ToUnicode[code]);
    ASSERT_GE(back, 0);
    EXPECT_EQ(kCp437ToUnicode[back], kCp437ToUnicode[code]);
  }
  EXPECT_EQ(kCp437ToAscii[179], '|');
  EXPECT_EQ(kCp437ToAscii[201], '+');
  EXPECT_EQ(kCp437ToAscii[177], '#');
  EXPECT_EQ(kCp437ToAscii[24], '^');
  EXPECT_EQ(kCp437ToAscii[25], 'v');
  EXPECT_EQ(kCp437ToAscii[17], '<');
  EXPECT_EQ(kCp437ToAscii[154], 'U');
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(0x00E9), 130);
  EXPECT_EQ(UnicodeToCp437(0x263A), 1);
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);
  EXPECT_EQ(UnicodeToCp437(U'\r'), -1);
}

// ---- The same bytes replayed into an independent terminal (tmux) ----

// The first cell where the terminal differs from the image, "" when none.
// Columns past 80 (on a wider terminal) must be clear in the terminal's own
// colours, as the first frame's erase leaves them, but for a '#' in the last
// column that a test may keep there.
std::string Mismatch(const std::vector<std::vector<test::CapturedCell>>& rows,
                     const ScreenImage& image, int cols = kScreenCols) {
  char text[200];
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      test::CapturedCell got;
      got.text = " ";
      if (r - 1 < static_cast<int>(rows.size()) && c - 1 < static_cast<int>(rows[r - 1].size()))
        got = rows[r - 1][c - 1];
      if (c > kScreenCols) {
        const char* mark = c == cols ? "#" : " ";
        if (got.text != mark || got.background != -1 || got.blink) {
          std::snprintf(text, sizeof text,
                        "row %d col %d past the image: \"%s\" fg %d bg %d blink %d", r, c,
                        got.text.c_str(), got.foreground, got.background, got.blink ? 1 : 0);
          return text;
        }
        continue;
      }
      const Cell& want = image.At(r, c);
      int fg = want.attr & 0x0F;
      // A blank the terminal erased (a scroll's uncovered line) has the
      // terminal's own foreground, which a blank does not show.
      if (want.ch == ' ' && got.text == " " && got.foreground == -1) fg = -1;
      const int bg = (want.attr >> 4) & 0x07;
      const bool blink = (want.attr & 0x80) != 0;
      std::string shown;
      AppendUtf8(shown, kCp437ToUnicode[want.ch]);
      if (got.text != shown || got.foreground != fg || got.background != bg || got.blink != blink) {
        std::snprintf(text, sizeof text,
                      "row %d col %d: code %d attr %02X shown as \"%s\" fg %d bg %d blink %d", r, c,
                      want.ch, want.attr, got.text.c_str(), got.foreground, got.background,
                      got.blink ? 1 : 0);
        return text;
      }
    }
  }
  return "";
}

// Lets the replay's next frame through and waits (up to about five seconds)
// until the terminal shows `image`: "" then, else the last difference seen.
std::string WaitUntilShowing(test::TmuxReplay& replay, const ScreenImage& image) {
  constexpr int kPatienceMs = 5000;
  if (!replay.PlayNext()) return "the frame was not played";
  std::string last = "the terminal was not read";
  replay.Session().WaitUntil(
      [&] {
        last = Mismatch(replay.Session().CaptureCells(), image, replay.Session().Columns());
        return last.empty();
      },
      kPatienceMs);
  return last;
}

std::string Cursor(const test::TmuxReplay& replay) {
  return replay.Session().PaneFormat("#{cursor_y} #{cursor_x} #{cursor_flag}");
}

ScreenImage BusyImage() {
  ScreenImage image;
  for (int i = 0; i < 256; ++i) image.cells[i] = Cell{static_cast<uint8_t>(i), 0x07};
  for (int r = 6; r <= 24; ++r)
    for (int c = 1; c <= kScreenCols; ++c)
      image.At(r, c) = Cell{static_cast<uint8_t>('A' + (r + c) % 26),
                            static_cast<uint8_t>((r * 80 + c) * 7 % 256)};
  image.At(25, 80) = Cell{219, 0x4E};  // the last cell must not scroll the screen
  image.At(25, 79) = Cell{'!', 0x1F};
  image.cursorRow = 10;
  image.cursorCol = 33;
  return image;
}

TEST(AnsiRendererTmux, FullFrameShowsTextAndColours) {
  if (!test::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const ScreenImage image = BusyImage();
  TerminalShows shows;
  std::string bytes(kTerminalEnter);
  RenderFrame(shows, image, RenderOptions{}, bytes);
  test::TmuxReplay replay(std::vector<std::string>{bytes});
  EXPECT_EQ(WaitUntilShowing(replay, image), "");
  EXPECT_EQ(Cursor(replay), "9 32 1");
}

TEST(AnsiRendererTmux, ChangedCellsAfterAFrameShowTheNewImage) {
  if (!test::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const ScreenImage first = BusyImage();
  ScreenImage next = first;
  // Runs, single cells with gaps of unchanged cells, line ends, blinking.
  for (int c = 5; c <= 60; c += 3) next.At(8, c) = Cell{'*', 0x9E};
  for (int c = 70; c <= 80; ++c) next.At(12, c) = Cell{205, 0x1F};
  next.At(13, 1) = Cell{201, 0x1F};
  next.At(13, 2) = Cell{'x', next.At(13, 2).attr};
  next.At(13, 4) = Cell{'y', next.At(13, 2).attr};
  next.At(25, 75) = Cell{'E', 0x07};
  next.At(1, 1) = Cell{1, 0x70};
  next.cursorRow = 25;  // reached by moving back along the row
  next.cursorCol = 60;
  TerminalShows shows;
  std::string bytes(kTerminalEnter);
  RenderFrame(shows, first, RenderOptions{}, bytes);
  const size_t firstSize = bytes.size();
  RenderFrame(shows, next, RenderOptions{}, bytes);
  EXPECT_LT(bytes.size() - firstSize, 300u);
  test::TmuxReplay replay(std::vector<std::string>{bytes});
  EXPECT_EQ(WaitUntilShowing(replay, next), "");
  EXPECT_EQ(Cursor(replay), "24 59 1");
}

// Frames of a window whose interior scrolls over other text, each replayed
// in turn; after every one the terminal must show the screen exactly.
TEST(AnsiRendererTmux, ScrolledWindowInteriorShowsEveryFrame) {
  if (!test::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  for (const int cols : {kScreenCols, 100}) {
    SCOPED_TRACE(std::to_string(cols) + " columns");
    WindowScene scene;
    TerminalShows shows;
    std::vector<std::string> frames;
    std::vector<ScreenImage> images;
    int tick = 0;
    const auto frame = [&] {
      // A clock on the top row changes with every frame: written after a
      // scroll, from where the region's reset leaves the cursor.
      scene.screen.PutText(1, 5, "Time " + std::to_string(10 + tick++), 0x07);
      frames.push_back(scene.Frame(shows, cols));
      images.push_back(scene.screen.Image());
    };
    frames.push_back(std::string(kTerminalEnter));
    // The cursor on the clock's row, past it: a renderer that forgot where
    // the reset leaves the cursor would move back from the wrong place.
    scene.screen.Locate(1, 14);
    frame();
    // Down past the bottom edge: the interior scrolls, the bar stays on the
    // last line, the new item is drawn under it.
    for (int number = 13; number <= 15; ++number) {
      scene.ScrollUp();
      scene.Item(WindowScene::kLastRow, number);
      scene.Bar(WindowScene::kLastRow, true);
      scene.Bar(WindowScene::kLastRow - 1, false);
      frame();
    }
    // Three lines at once, the line above left blank, the cursor moved.
    for (int i = 0; i < 3; ++i) scene.ScrollUp();
    scene.Item(WindowScene::kLastRow, 18);
    scene.screen.Locate(10, 30);
    frame();
    // Up past the top edge, filled in a blinking colour that is left showing
    // beside a short item.
    scene.ScrollDown(0x9E);
    scene.screen.PutText(WindowScene::kFirstRow, WindowScene::kLeft + 1, "Item 1", 0x1F);
    frame();
    // The whole screen scrolls as a new line on the last row does.
    scene.screen.SetColor(kWhite, kRed);
    scene.screen.Locate(kScreenRows, 1);
    scene.screen.Print("Bottom line", true);
    scene.screen.Print("And one more");
    scene.screen.PutCell(kScreenRows, kScreenCols, 179, 0x07);
    frame();

    ASSERT_NE(frames[2].find("\x1b[4;15r\x1b[S"), std::string::npos) << Visible(frames[2]);
    ASSERT_NE(frames[5].find("\x1b[4;15r\x1b[3S"), std::string::npos) << Visible(frames[5]);
    ASSERT_NE(frames[6].find("\x1b[4;15r\x1b[T"), std::string::npos) << Visible(frames[6]);
    ASSERT_NE(frames[7].find("\x1b[1;25r\x1b[S"), std::string::npos) << Visible(frames[7]);

    // The take-over and the first frame go out together.
    frames[0] += frames[1];
    frames.erase(frames.begin() + 1);
    // Past column 80 a mark in the last column, put back after every frame,
    // for the same reason as the border.
    if (cols > kScreenCols) {
      std::string marks =
          "\x1b"
          "7\x1b[0m";
      for (int r = 1; r <= kScreenRows; ++r)
        marks += "\x1b[" + std::to_string(r) + ";" + std::to_string(cols) + "H#";
      marks +=
          "\x1b"
          "8";
      for (std::string& bytes : frames) bytes += marks;
    }
    test::TmuxReplay replay(frames, cols);
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(WaitUntilShowing(replay, images[i]), "");
    }
    EXPECT_EQ(Cursor(replay), "24 12 1");
  }
}

// The dialer's text, frame by frame, replayed: after every piece the
// terminal shows exactly what the screen holds, whichever way the frame
// was drawn.
TEST(AnsiRendererTmux, LineTextShowsEveryFrame) {
  if (!test::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  LineStream stream;
  // A mark in the last column of every row, put back before every frame,
  // for the same reason as the window scene's border; the text never
  // reaches that column.
  const auto mark = [&] {
    for (int r = 1; r <= kScreenRows; ++r) stream.screen.PutCell(r, kScreenCols, 179, 0x17);
  };
  mark();
  TerminalShows shows;
  std::vector<std::string> frames = {std::string(kTerminalEnter) + stream.Frame(shows)};
  std::vector<ScreenImage> images = {stream.screen.Image()};
  for (size_t i = 0; i < 24 && stream.Next(kPieceSizes[i % std::size(kPieceSizes)]); ++i) {
    mark();
    frames.push_back(stream.Frame(shows));
    images.push_back(stream.screen.Image());
  }
  test::TmuxReplay replay(frames);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(WaitUntilShowing(replay, images[i]), "");
  }
}

}  // namespace
}  // namespace kestravo
