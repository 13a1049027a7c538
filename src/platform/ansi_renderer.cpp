#include "platform/ansi_renderer.h"

#include <array>

#include "platform/cp437.h"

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

void RenderFrame(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::string& out) {
  const GlyphTable& glyphs = Glyphs(options.utf8);
  const bool everything = options.fullRepaint || !shows.known;
  if (everything) {
    // Also clears whatever lies outside the 80 x 25 area on a larger terminal.
    out += "\x1b[0m\x1b[2J";
    shows = TerminalShows{};
  }

  for (int index = 0; index < kScreenRows * kScreenCols; ++index) {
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
}

}  // namespace kestravo
