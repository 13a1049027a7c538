#include "terminal/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "terminal/cp437.h"

namespace kestravo {
namespace {

// The PC's colour numbers are BGR, ANSI's RGB: blue and red swap places,
// and so do cyan and brown.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Glyph {
  uint8_t length = 0;
  std::array<char, 4> bytes{};
};
using GlyphTable = std::array<Glyph, 256>;

GlyphTable MakeGlyphs(bool utf8) {
  GlyphTable table{};
  for (int code = 0; code < 256; ++code) {
    std::string text;
    if (utf8) {
      AppendUtf8(text, kCp437ToUnicode[code]);
    } else {
      text = kCp437ToAscii[code];
    }
    table[code].length = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) table[code].bytes[i] = text[i];
  }
  return table;
}

const GlyphTable& Glyphs(bool utf8) {
  static const GlyphTable utf8Glyphs = MakeGlyphs(true);
  static const GlyphTable asciiGlyphs = MakeGlyphs(false);
  return utf8 ? utf8Glyphs : asciiGlyphs;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out += digits[--count];
}

int DigitCount(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

int ForegroundCode(uint8_t attr) {
  return ((attr & 0x08) != 0 ? 90 : 30) + kPcToAnsi[attr & 0x07];
}
int BackgroundCode(uint8_t attr) {
  return 40 + kPcToAnsi[(attr >> 4) & 0x07];
}
bool Blinks(uint8_t attr) {
  return (attr & 0x80) != 0;
}

void AppendGlyph(std::string& out, const Glyph& glyph) {
  out.append(glyph.bytes.data(), glyph.length);
}

// The control sequences written, each built in one place: CSI (ESC [), the
// numbers separated by ';', the final byte.
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
// The scroll region back to the whole screen, which also homes the cursor.
constexpr std::string_view kResetScrollRegion = "\x1b[r";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";

// A sequence of one number: CSI, `n`, `final`; and how many bytes it takes.
void AppendCsi(std::string& out, int n, char final) {
  out += kCsi;
  AppendNumber(out, n);
  out += final;
}
int CsiLength(int n) {
  return 3 + DigitCount(n);
}

void AppendCursorForward(std::string& out, int columns) {
  AppendCsi(out, columns, 'C');
}
void AppendCursorBack(std::string& out, int columns) {
  AppendCsi(out, columns, 'D');
}

// The cursor to `row`, `col`, the column left out when it is the first; and
// how many bytes that takes.
void AppendCursorPosition(std::string& out, int row, int col) {
  out += kCsi;
  AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
}
int CursorPositionLength(int row, int col) {
  return 3 + DigitCount(row) + (col == 1 ? 0 : 1 + DigitCount(col));
}

// The scroll region, rows `top` to `bottom`.
void AppendScrollRegion(std::string& out, int top, int bottom) {
  out += kCsi;
  AppendNumber(out, top);
  out += ';';
  AppendNumber(out, bottom);
  out += 'r';
}

// The region scrolled by `lines`, up (S) or down (T); one is the default.
void AppendScroll(std::string& out, bool up, int lines) {
  out += kCsi;
  if (lines > 1) AppendNumber(out, lines);
  out += up ? 'S' : 'T';
}

// The colours and blinking (SGR), their codes added one at a time.
class Sgr {
 public:
  explicit Sgr(std::string& out) : out_(out) { out_ += kCsi; }
  void Add(int code) {
    if (!first_) out_ += ';';
    first_ = false;
    AppendNumber(out_, code);
  }
  void End() { out_ += 'm'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The cursor's shape (DECSCUSR).
void AppendCursorStyle(std::string& out, int style) {
  out += kCsi;
  AppendNumber(out, style);
  out += " q";
}

// What writing the cells of `row` from `from` up to `to` costs, at least
// `limit` once it reaches it or meets a cell in another attribute than the
// terminal draws in.
int RewriteCost(const TerminalShows& shows, const ScreenImage& next, const GlyphTable& glyphs,
                int row, int from, int to, int limit) {
  int cost = 0;
  for (int c = from; c < to && cost < limit; ++c) {
    const Cell& cell = next.At(row, c);
    if (cell.attr != shows.attr) return limit;
    cost += glyphs[cell.ch].length;
  }
  return cost;
}

// Moves the terminal's cursor to row, col by the shortest of: nothing,
// carriage return (and line feed), writing the unchanged cells between when
// they are in the current attribute, cursor forward or back, or an absolute
// move.
void MoveTo(TerminalShows& shows, const ScreenImage& next, const GlyphTable& glyphs, int row,
            int col, std::string& out) {
  if (shows.row == row && shows.col == col) return;
  if (col == 1 && (shows.row == row || (shows.row >= 1 && shows.row + 1 == row))) {
    // Line feed with output processing off moves down only; it never
    // scrolls here because the row above the bottom is the lowest it leaves.
    out += shows.row == row ? "\r" : "\r\n";
    shows.row = row;
    shows.col = 1;
    return;
  }
  const int absoluteCost = CursorPositionLength(row, col);
  if (shows.row == row && shows.col >= 1 && col > shows.col) {
    const int gap = col - shows.col;
    const int rewriteCost = RewriteCost(shows, next, glyphs, row, shows.col, col, absoluteCost);
    const int forwardCost = CsiLength(gap);
    if (rewriteCost < absoluteCost && rewriteCost <= forwardCost) {
      for (int c = shows.col; c < col; ++c) AppendGlyph(out, glyphs[next.At(row, c).ch]);
      shows.col = col;
      return;
    }
    if (forwardCost < absoluteCost) {
      AppendCursorForward(out, gap);
      shows.col = col;
      return;
    }
  }
  if (shows.row == row && shows.col > col && CsiLength(shows.col - col) < absoluteCost) {
    AppendCursorBack(out, shows.col - col);
    shows.col = col;
    return;
  }
  AppendCursorPosition(out, row, col);
  shows.row = row;
  shows.col = col;
}

// Rows of the terminal, numbered from 1, whose cells past column 80 took a
// fill colour from a scroll.
using EdgeRows = std::array<bool, kScreenRows + 1>;

// A run of like steps, made by the terminal as one scroll of as many lines.
struct ScrollRun {
  int top = 1;
  int bottom = kScreenRows;
  int lines = 1;
  bool up = true;
  // The terminal fills the uncovered lines with the current background;
  // they do not blink.
  uint8_t fill = 0x07;
};

// Takes the steps from `at` on that repeat the one there, clipped to the
// screen, and moves `at` past them. False when they cannot be scrolled: a
// scroll region needs two rows at least, and a one-row step only blanks its
// row, which writing the cells does as well.
bool TakeRun(std::span<const ScrollStep> scrolls, size_t& at, ScrollRun& run) {
  const ScrollStep& step = scrolls[at];
  size_t same = at + 1;
  while (same < scrolls.size() && scrolls[same] == step) ++same;
  const int count = static_cast<int>(same - at);
  at = same;
  run.top = std::max(step.top, 1);
  run.bottom = std::min(step.bottom, kScreenRows);
  if (run.top >= run.bottom) return false;
  run.lines = std::min(count, run.bottom - run.top + 1);
  run.up = step.up;
  run.fill = static_cast<uint8_t>(step.fillAttr & 0x7F);
  return true;
}

// The run's bytes: its fill colour, its region, the scroll.
void AppendScrollRun(TerminalShows& shows, const ScrollRun& run, std::string& out) {
  AppendAttributeChange(out, shows.attr, run.fill);
  shows.attr = run.fill;
  AppendScrollRegion(out, run.top, run.bottom);
  AppendScroll(out, run.up, run.lines);
}

// Moves the rows of `image` as the terminal moves them in the run, the
// uncovered lines blank in the fill colour, to the terminal's edge.
void ScrollImage(ScreenImage& image, EdgeRows& pastEdge, const ScrollRun& run) {
  const auto rowStart = [&image](int row) { return image.cells.begin() + (row - 1) * kScreenCols; };
  const auto copyRow = [&](int from, int to) {
    std::copy(rowStart(from), rowStart(from) + kScreenCols, rowStart(to));
    pastEdge[to] = pastEdge[from];
  };
  int firstBlank = run.top;
  if (run.up) {
    for (int r = run.top; r + run.lines <= run.bottom; ++r) copyRow(r + run.lines, r);
    firstBlank = run.bottom - run.lines + 1;
  } else {
    for (int r = run.bottom; r - run.lines >= run.top; --r) copyRow(r - run.lines, r);
  }
  for (int r = firstBlank; r < firstBlank + run.lines; ++r) {
    std::fill(rowStart(r), rowStart(r) + kScreenCols, Cell{' ', run.fill});
    pastEdge[r] = true;
  }
}

// Past column 80 the terminal is clear in its own colours, as the first
// frame's erase left it: the rows a scroll filled there are cleared again.
void ClearPastEdge(TerminalShows& shows, const EdgeRows& pastEdge, std::string& out) {
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!pastEdge[r]) continue;
    if (shows.attr != -1) out += kResetAttributes;
    shows.attr = -1;
    AppendCursorPosition(out, r, kScreenCols + 1);
    out += kEraseToLineEnd;
    shows.row = r;
    shows.col = -1;  // past the image's columns
  }
}

// Has the terminal scroll the rows of `scrolls`, in order, and brings
// `shows` to what it then shows. Appends nothing when no step can be
// scrolled.
void ScrollTerminal(TerminalShows& shows, std::span<const ScrollStep> scrolls,
                    const RenderOptions& options, std::string& out) {
  EdgeRows pastEdge{};
  bool scrolled = false;
  for (size_t at = 0; at < scrolls.size();) {
    ScrollRun run;
    if (!TakeRun(scrolls, at, run)) continue;
    AppendScrollRun(shows, run, out);
    ScrollImage(shows.image, pastEdge, run);
    scrolled = true;
  }
  if (!scrolled) return;
  out += kResetScrollRegion;
  shows.row = 1;
  shows.col = 1;
  if (options.terminalCols > kScreenCols) ClearPastEdge(shows, pastEdge, out);
}

// Whether the row starting at cell `index` is the same in both images.
bool RowUnchanged(const ScreenImage& shown, const ScreenImage& next, int index) {
  static_assert(sizeof(Cell) == 2, "cells compare as their two bytes");
  return std::memcmp(&shown.cells[index], &next.cells[index], sizeof(Cell) * kScreenCols) == 0;
}

}  // namespace

int CursorStyleFor(int scanFirst, int scanLast) {
  if (scanFirst > scanLast) return 2;
  return scanLast - scanFirst + 1 <= 3 ? 4 : 2;
}

void AppendAttributeChange(std::string& out, int from, uint8_t to) {
  if (from == to) return;
  Sgr sgr(out);
  if (from < 0) {
    sgr.Add(0);
    sgr.Add(ForegroundCode(to));
    sgr.Add(BackgroundCode(to));
    if (Blinks(to)) sgr.Add(5);
  } else {
    const uint8_t was = static_cast<uint8_t>(from);
    if (ForegroundCode(was) != ForegroundCode(to)) sgr.Add(ForegroundCode(to));
    if (BackgroundCode(was) != BackgroundCode(to)) sgr.Add(BackgroundCode(to));
    if (Blinks(was) != Blinks(to)) sgr.Add(Blinks(to) ? 5 : 25);
  }
  sgr.End();
}

namespace {

// Draws the cells of `next` that the terminal does not show yet (all of
// them with `everything`), each where the cursor is brought to it, in its
// attribute; false as soon as `out` holds more than `limit` bytes.
bool DrawCells(TerminalShows& shows, const ScreenImage& next, const GlyphTable& glyphs,
               bool everything, std::string& out, size_t limit) {
  for (int index = 0; index < kScreenRows * kScreenCols; ++index) {
    // Most frames change a few rows: a whole row found unchanged is passed
    // over at once.
    if (!everything && index % kScreenCols == 0 && RowUnchanged(shows.image, next, index)) {
      index += kScreenCols - 1;
      continue;
    }
    const Cell& cell = next.cells[index];
    if (!everything && cell == shows.image.cells[index]) continue;
    const int row = index / kScreenCols + 1;
    const int col = index % kScreenCols + 1;
    MoveTo(shows, next, glyphs, row, col, out);
    AppendAttributeChange(out, shows.attr, cell.attr);
    shows.attr = cell.attr;
    AppendGlyph(out, glyphs[cell.ch]);
    shows.image.cells[index] = cell;
    // With auto-wrap off the cursor stays in column 80; a terminal that kept
    // auto-wrap would be waiting to wrap. Either way only the row is certain.
    shows.col = col == kScreenCols ? -1 : col + 1;
    if (out.size() > limit) return false;
  }
  return true;
}

// Shows the cursor where `next` has it (within the screen), in its shape,
// or hides it, and remembers it.
void PlaceCursor(TerminalShows& shows, const ScreenImage& next, const GlyphTable& glyphs,
                 std::string& out) {
  if (next.cursorVisible) {
    const int style = CursorStyleFor(next.scanFirst, next.scanLast);
    if (shows.cursorStyle != style) {
      AppendCursorStyle(out, style);
      shows.cursorStyle = style;
    }
    MoveTo(shows, next, glyphs, std::clamp(next.cursorRow, 1, kScreenRows),
           std::clamp(next.cursorCol, 1, kScreenCols), out);
    if (shows.cursorVisible != 1) out += kShowCursor;
    shows.cursorVisible = 1;
  } else if (shows.cursorVisible != 0) {
    out += kHideCursor;
    shows.cursorVisible = 0;
  }
  shows.image.cursorRow = next.cursorRow;
  shows.image.cursorCol = next.cursorCol;
  shows.image.cursorVisible = next.cursorVisible;
  shows.image.scanFirst = next.scanFirst;
  shows.image.scanLast = next.scanLast;
}

// RenderFrame's work, given up (false, `shows` and `out` then half done) as
// soon as `out` holds more than `limit` bytes: a frame that cannot be the
// shorter one need not be made in full.
bool RenderCells(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::string& out, size_t limit) {
  const GlyphTable& glyphs = Glyphs(options.utf8);
  const bool everything = options.fullRepaint || !shows.known;
  if (everything) {
    // Also clears whatever lies outside the 80 x 25 area on a larger terminal.
    out += kResetAttributes;
    out += kEraseScreen;
    shows = TerminalShows{};
  }
  if (!DrawCells(shows, next, glyphs, everything, out, limit)) return false;
  PlaceCursor(shows, next, glyphs, out);
  shows.known = true;
  return out.size() <= limit;
}

}  // namespace

void RenderFrame(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::string& out) {
  RenderCells(shows, next, options, out, std::string::npos);
}

void RenderFrame(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::span<const ScrollStep> scrolls, std::string& out) {
  if (scrolls.empty() || options.fullRepaint || !shows.known) {
    RenderFrame(shows, next, options, out);
    return;
  }
  TerminalShows scrolled = shows;
  std::string viaScroll;
  ScrollTerminal(scrolled, scrolls, options, viaScroll);
  if (viaScroll.empty()) {
    RenderFrame(shows, next, options, out);
    return;
  }
  RenderFrame(scrolled, next, options, viaScroll);
  // The cells alone are drawn only when they cost no more than the scroll;
  // making them stops once they cost more.
  TerminalShows plain = shows;
  std::string direct;
  if (!RenderCells(plain, next, options, direct, viaScroll.size())) {
    shows = scrolled;
    out += viaScroll;
  } else {
    shows = plain;
    out += direct;
  }
}

}  // namespace kestravo
