// QUERY: edits one line of text in place, in a window of its own, so the
// screen under the field is as it was when the call returns.
#pragma once

#include <cstdint>
#include <string>

#include "ui/tui.h"

namespace kestravo {

// The field is as wide as the longer of `prompt` and `value` (callers pad the
// value with blanks to the width they want). Frame code 0 puts the field on
// `row` from column `col` + 1 with no frame; any other code draws a window of
// three rows from (`row`, `col`) with `prompt` as its title. `edited` 0 is a
// fresh field that the first typed character wipes; nonzero starts the
// cursor after the last non-blank. `masked` nonzero shows an asterisk for
// every character that is not a blank.
//
// Returns the exit code and leaves it in tui.KitStatus: Enter 0, Esc 27
// (`value` unchanged), Tab 9, control-O and Shift-Tab 15, any other extended
// key but Home, Left, Right, End, Ins and Del its scan code. On every exit
// but Esc, `value` becomes the field's characters, blanks included.
//
// A field of width 0 has nothing to edit: it returns 0 at once, reading no
// key and opening no window, with `value` unchanged.
int16_t QUERY(Tui& tui, int16_t& row, int16_t& col, std::string& prompt, std::string& value,
              int16_t& edited, int16_t& attr, int16_t& frame, int16_t& shadow, int16_t& style,
              int16_t& masked);

// Where a form's field stands and how it shows.
struct FieldPlace {
  int16_t row;
  int16_t col;  // the column just left of the field
  int16_t attr;
  bool masked = false;
};

// The field as the forms use it: QUERY on a fresh frameless field (empty
// prompt, edited 0, no shadow, opening style 1) at `place`, as wide as
// `value`. Returns QUERY's exit code; `value` as QUERY leaves it.
int16_t EditField(Tui& tui, const FieldPlace& place, std::string& value);

}  // namespace kestravo
