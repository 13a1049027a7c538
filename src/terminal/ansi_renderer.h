// The bytes that bring an ANSI terminal from what it shows to a new screen
// image. Pure: it only appends to a string and keeps track, in
// TerminalShows, of what the terminal will show once those bytes are written.
//
// The terminal is expected to have auto-wrap off (kTerminalEnter), so a cell
// written in column 80 never moves the cursor onto the next row, and row 25
// column 80 never scrolls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "terminal/screen_image.h"
#include "terminal/scroll_record.h"

namespace kestravo {

// Taking the terminal over: the alternate screen, auto-wrap off.
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?7l";
// Giving it back: colours reset, cursor shape reset and shown, auto-wrap on,
// the main screen.
inline constexpr std::string_view kTerminalRestore = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// What the terminal shows, as far as the renderer knows it.
struct TerminalShows {
  // False: the terminal's contents are unknown (start, resize); the next
  // frame clears it and draws every cell.
  bool known = false;
  ScreenImage image{};  // the cells drawn, when known
  int attr = -1;        // the PC attribute the terminal draws in, -1 unknown
  int row = -1;         // where the terminal's cursor is, -1 unknown
  int col = -1;
  int cursorVisible = -1;  // 0, 1, -1 unknown
  int cursorStyle = -1;    // DECSCUSR code (2 block, 4 underline), -1 unknown
};

struct RenderOptions {
  bool utf8 = true;          // false: ASCII look-alikes for a terminal that is not UTF-8
  bool fullRepaint = false;  // draw every cell whatever the terminal shows
  // The terminal's width. A terminal scrolls whole rows, so on one wider
  // than the image a scroll also moves the cells past column 80, which
  // must then be cleared again.
  int terminalCols = kScreenCols;
};

// The DECSCUSR style for a PC cursor shape: a cursor of the lowest lines
// (6 to 7) is an underline, a taller one a block.
int CursorStyleFor(int scanFirst, int scanLast);

// Appends the SGR that switches the terminal from attribute `from` (-1
// unknown) to `to`: only the parts that differ, nothing when equal.
void AppendAttributeChange(std::string& out, int from, uint8_t to);

// Appends the bytes that make the terminal show `next` and updates `shows`.
// Only changed cells are written, the cursor is moved only where the next
// changed cell does not follow the last one written, and an SGR is written
// only where the attribute changes. The cursor ends at the image's cursor.
void RenderFrame(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::string& out);

// The same for a screen that has made `scrolls` since the terminal showed
// it: when it costs fewer bytes, the terminal first scrolls those rows
// itself (a scroll region set, the lines scrolled in the uncovered line's
// colours, the region reset), and only the cells that still differ are
// written after it. Rows scroll across the terminal's whole width; cells
// beside a narrower rectangle that moved with them are repaired like any
// other changed cell.
// Pre: the terminal is not in origin mode and its scroll region is the
// whole screen.
void RenderFrame(TerminalShows& shows, const ScreenImage& next, const RenderOptions& options,
                 std::span<const ScrollStep> scrolls, std::string& out);

}  // namespace kestravo
