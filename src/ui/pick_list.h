// POPLIST: the scrolling pick list every main screen is built on. A framed
// window shows a title in its top border and a run of lines from a text
// table; the user moves a highlight bar and chooses a line with Enter or
// leaves with Esc. The window is removed before the call returns.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ui/pick_list_settings.h"
#include "ui/tui.h"

namespace kestravo {

// Element 0 of `table` is the title, elements 1 to `count` the items; the
// table's upper bound is table.size() - 1. The window is `width` + 4 columns
// wide and shows `height` - 2 lines. `option` nonzero centres the items.
// `selection` in: the item to highlight first (0: the first item); out: the
// item chosen with Enter, or 0 after Esc. `count` is lowered to the table's
// bound when it exceeds it. The frame code (settings word 3) goes to WINOPEN
// by reference, so a code of 256 or more is left at 17.
//
// Lists the callers never pass get these answers:
// - an item longer than the interior (`width` + 1 characters from the second
//   interior column) is cut there, never touching the frame;
// - a list shorter than its window shows blank lines below the last item and
//   keeps the highlight on the items: Down on the last item beeps, End goes
//   to the last item, PgDn leaves the first line on item 1;
// - a selection above the item count is taken as the last item, a negative
//   one as 0;
// - with no items (or no visible line) there is nothing to highlight:
//   movement keys beep and Enter, like Esc, gives selection 0.
void POPLIST(Tui& tui, int16_t& top, int16_t& left, int16_t& height, int16_t& width,
             int16_t& option, int16_t& selection, std::span<const std::string> table,
             int16_t& count, PickListSettings& settings);

// Where a pick list stands and how big it is.
struct ListPlace {
  int16_t top;
  int16_t left;
  int16_t height;  // both borders included: height - 2 lines show
  int16_t width;   // the text width: the window is width + 4 columns wide
};

// The lists as the program shows them: POPLIST at `place` with every item
// written from the second interior column (display option 0). `selection`
// is POPLIST's, in and out; the chosen item (0 after Esc) is also returned.
int16_t ShowPickList(Tui& tui, const ListPlace& place, int16_t& selection,
                     std::span<const std::string> table, int count, PickListSettings& settings);

}  // namespace kestravo
