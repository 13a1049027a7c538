// A form: its fields described as data, drawn in the current window and
// filled in one after the other with the input field (QUERY).
//
//   DrawForm   the prompts and the starting values
//   FillForm   each field edited in turn; the values it accepts, or the exit
//              code that left the form
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/tui.h"

namespace kestravo {

// One field of a form. Its width is `width`, or as much more as its value
// needs up to the window's right border; a value longer still is shown cut
// there and kept whole unless what shows of it is changed.
struct FormField {
  std::string_view prompt;
  int row;  // screen row of the field
  int width;
  bool masked;  // an asterisk shows for every character but a blank
  // The text the field edits: where it starts from, and the accepted text.
  std::string* value;
  // How the typed text (the field's characters, blanks included) is kept.
  std::string (*accept)(std::string typed);
  // Drawn with the form, or only once the field has been accepted.
  bool drawnWithForm = true;
};

// Where a form's prompts and fields stand, and their colours.
struct FormLayout {
  int16_t attr;       // the form's colour: prompts and accepted values
  int16_t fieldAttr;  // the field being edited
  int fieldCol;       // screen column just left of every field
  int promptCol;      // window column of every prompt
  int promptRise;     // rows a prompt stands above its field (0: on its row)
  char rule;          // ruled under each prompt, as long as it; '\0' for none
};

// Pre: the form's window is open and is the newest; every field's value is
// there to be read.
// Writes each prompt (and its rule) and each value drawn with the form, the
// values in the fields' places.
void DrawForm(Tui& tui, const FormLayout& layout, std::span<const FormField> fields);

// Pre: as for DrawForm.
// Edits the fields in order. An exit code among `leave` ends the form at
// once and is returned; the fields accepted before keep their new values.
// Any other exit code accepts the field: the typed text goes through its
// `accept` into its value, which then shows in place of the field in the
// form's colour. Returns nothing when every field was accepted.
std::optional<int16_t> FillForm(Tui& tui, const FormLayout& layout,
                                std::span<const FormField> fields,
                                std::initializer_list<int16_t> leave);

}  // namespace kestravo
