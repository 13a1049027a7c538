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
  const int absoluteCost = 3 + DigitCount(row) + (col == 1 ? 0 : 1 + DigitCount(col));
  if (shows.row == row && shows.col >= 1 && col > shows.col) {
    const int gap = col - shows.col;
    int rewriteCost = 0;
    for (int c = shows.col; c < col && rewriteCost < absoluteCost; ++c) {
      const Cell& cell = next.At(row, c);
      if (cell.attr != shows.attr) {
        rewriteCost = absoluteCost;
        break;
      }
      rewriteCost += glyphs[cell.ch].length;
    }
    const int forwardCost = 3 + DigitCount(gap);
    if (rewriteCost < absoluteCost && rewriteCost <= forwardCost) {
      for (int c = shows.col; c < col; ++c) AppendGlyph(out, glyphs[next.At(row, c).ch]);
      shows.col = col;
      return;
    }
    if (forwardCost < absoluteCost) {
      out += "\x1b[";
      AppendNumber(out, gap);
      out += 'C';
      shows.col = col;
      return;
    }
  }
  if (shows.row == row && shows.col > col && 3 + DigitCount(shows.col - col) < absoluteCost) {
    out += "\x1b[";
    AppendNumber(out, shows.col - col);
    out += 'D';
    shows.col = col;
    return;
  }
  out += "\x1b[";
  AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
  shows.row = row;
  shows.col = col;
}

// Has the terminal scroll the rows of `scrolls`, in order, and brings
// `shows` to what it then shows. Appends nothing when no step can be
// scrolled: a scroll region needs two rows at least, and a one-row step only
// blanks its row, which writing the cells does as well.
void ScrollTerminal(TerminalShows& shows, std::span<const ScrollStep> scrolls,
                    const RenderOptions& options, std::string& out) {
  // Rows whose cells past column 80 took a fill colour from a scroll.
  std::array<bool, kScreenRows + 1> pastEdge{};
  const auto rowStart = [&shows](int row) {
    return shows.image.cells.begin() + (row - 1) * kScreenCols;
  };
  const auto copyRow = [&](int from, int to) {
    std::copy(rowStart(from), rowStart(from) + kScreenCols, rowStart(to));
    pastEdge[to] = pastEdge[from];
  };
  bool scrolled = false;
  for (size_t i = 0; i < scrolls.size();) {
    const ScrollStep& step = scrolls[i];
    size_t same = i + 1;
    while (same < scrolls.size() && scrolls[same] == step) ++same;
    int lines = static_cast<int>(same - i);
    i = same;
    const int top = std::max(step.top, 1);
    const int bottom = std::min(step.bottom, kScreenRows);
    if (top >= bottom) continue;
    lines = std::min(lines, bottom - top + 1);

    // The terminal fills the uncovered line with the current background;
    // it does not blink.
    const uint8_t fill = static_cast<uint8_t>(step.fillAttr & 0x7F);
    AppendAttributeChange(out, shows.attr, fill);
    shows.attr = fill;
    out += "\x1b[";
    AppendNumber(out, top);
    out += ';';
    AppendNumber(out, bottom);
    out += "r\x1b[";
    if (lines > 1) AppendNumber(out, lines);
    out += step.up ? 'S' : 'T';

    int firstBlank = top;
    if (step.up) {
      for (int r = top; r + lines <= bottom; ++r) copyRow(r + lines, r);
      firstBlank = bottom - lines + 1;
    } else {
      for (int r = bottom; r - lines >= top; --r) copyRow(r - lines, r);
    }
    for (int r = firstBlank; r < firstBlank + lines; ++r) {
      std::fill(rowStart(r), rowStart(r) + kScreenCols, Cell{' ', fill});
      pastEdge[r] = true;
    }
    scrolled = true;
  }
  if (!scrolled) return;

  // Resetting the region also homes the cursor.
  out += "\x1b[r";
  shows.row = 1;
  shows.col = 1;
  if (options.terminalCols <= kScreenCols) return;
  // Past column 80 the terminal is clear in its own colours, as the first
  // frame's erase left it.
  for (int r = 1; r <= kScreenRows; ++r) {
    if (!pastEdge[r]) continue;
    if (shows.attr != -1) out += "\x1b[0m";
    shows.attr = -1;
    out += "\x1b[";
    AppendNumber(out, r);
    out += ';';
    AppendNumber(out, kScreenCols + 1);
    out += "H\x1b[K";
    shows.row = r;
    shows.col = -1;  // past the image's columns
  }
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
  out += "\x1b[";
  if (from < 0) {
    out += "0;";
    AppendNumber(out, ForegroundCode(to));
    out += ';';
    AppendNumber(out, BackgroundCode(to));
    if (Blinks(to)) out += ";5";
    out += 'm';
    return;
  }
  const uint8_t was = static_cast<uint8_t>(from);
  bool first = true;
  const auto part = [&](int code) {
    if (!first) out += ';';
    first = false;
    AppendNumber(out, code);
  };
  if (ForegroundCode(was) != ForegroundCode(to)) part(ForegroundCode(to));
  if (BackgroundCode(was) != BackgroundCode(to)) part(BackgroundCode(to));
  if (Blinks(was) != Blinks(to)) part(Blinks(to) ? 5 : 25);
  out += 'm';
}

namespace {

// RenderFrame's work, given up (false, `shows` and `out` then half done) as
// soon as `out` holds more than `limit` bytes: a frame that cannot be the
// shorter one need not be made in full.
bool RenderCells(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::string& out, size_t limit) {
  const GlyphTable& glyphs = Glyphs(options.utf8);
  const bool everything = options.fullRepaint || !shows.known;
  if (everything) {
    // Also clears whatever lies outside the 80 x 25 area on a larger terminal.
    out += "\x1b[0m\x1b[2J";
    shows = TerminalShows{};
  }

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

  if (next.cursorVisible) {
    const int style = CursorStyleFor(next.scanFirst, next.scanLast);
    if (shows.cursorStyle != style) {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
      shows.cursorStyle = style;
    }
    const int row = next.cursorRow < 1             ? 1
                    : next.cursorRow > kScreenRows ? kScreenRows
                                                   : next.cursorRow;
    const int col = next.cursorCol < 1             ? 1
                    : next.cursorCol > kScreenCols ? kScreenCols
                                                   : next.cursorCol;
    MoveTo(shows, next, glyphs, row, col, out);
    if (shows.cursorVisible != 1) out += "\x1b[?25h";
    shows.cursorVisible = 1;
  } else if (shows.cursorVisible != 0) {
    out += "\x1b[?25l";
    shows.cursorVisible = 0;
  }

  shows.image.cursorRow = next.cursorRow;
  shows.image.cursorCol = next.cursorCol;
  shows.image.cursorVisible = next.cursorVisible;
  shows.image.scanFirst = next.scanFirst;
  shows.image.scanLast = next.scanLast;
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
