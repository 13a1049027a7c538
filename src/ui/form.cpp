/*
 * Draws a form's prompts and values, then edits its fields in order. Both passes take a field's
 * width from the same calculation and print its value through the same helper, so a value lands on
 * the cells where it was edited. Layout positions are mostly screen positions, turned into window
 * positions just before printing.
 */
#include "ui/form.h"

#include <algorithm>

#include "ui/input_field.h"

namespace kestravo {
namespace {

std::string Masked(std::string text) {
  for (char& c : text)
    if (c != ' ') c = '*';
  return text;
}

// `text` cut or padded with blanks to `width`.
std::string Shown(const std::string& text, int width) {
  std::string shown = text.substr(0, std::min(text.size(), static_cast<size_t>(width)));
  shown.resize(static_cast<size_t>(width), ' ');
  return shown;
}

// The field's width in the current window.
int WidthOf(const Tui& tui, const FormLayout& layout, const FormField& field) {
  const Window& window = tui.kit.Current();
  // Columns from the field's first cell up to the one before the right border: left 1, width 80
  // and fieldCol 20 give 59, columns 21 to 79.
  const int room = window.left + window.width - 1 - (layout.fieldCol + 1);
  const int needed = static_cast<int>(field.value->size());
  // With width 10 and room 59, a value of 30 characters gets 30 columns and one of 70 gets 59. The
  // field's own width wins even over a smaller room.
  return std::max(field.width, std::min(needed, room));
}

// Writes `text` where the field stands, in the form's colour.
void PrintValue(Tui& tui, const FormLayout& layout, const FormField& field,
                const std::string& text) {
  const Window& window = tui.kit.Current();
  // The 1 added to fieldCol matches QUERY, which opens a frameless field one column right of the
  // column it is given.
  tui.kit.CWPRINT(field.row - window.top, layout.fieldCol + 1 - window.left, layout.attr,
                  field.masked ? Masked(text) : text);
}

}  // namespace

void DrawForm(Tui& tui, const FormLayout& layout, std::span<const FormField> fields) {
  for (const FormField& field : fields) {
    const int promptRow = field.row - layout.promptRise - tui.kit.Current().top;
    tui.kit.CWPRINT(promptRow, layout.promptCol, layout.attr, field.prompt);
    if (layout.rule != '\0') {
      tui.kit.CWPRINT(promptRow + 1, layout.promptCol, layout.attr,
                      std::string(field.prompt.size(), layout.rule));
    }
    if (field.drawnWithForm)
      PrintValue(tui, layout, field, Shown(*field.value, WidthOf(tui, layout, field)));
  }
}

std::optional<int16_t> FillForm(Tui& tui, const FormLayout& layout,
                                std::span<const FormField> fields,
                                std::initializer_list<int16_t> leave) {
  for (const FormField& field : fields) {
    const int width = WidthOf(tui, layout, field);
    // The padding also sets the edit width, since QUERY sizes a field without a prompt by its
    // value.
    const std::string shown = Shown(*field.value, width);
    std::string typed = shown;
    const FieldPlace place{static_cast<int16_t>(field.row), static_cast<int16_t>(layout.fieldCol),
                           layout.fieldAttr, field.masked};
    const int16_t code = EditField(tui, place, typed);
    // Checked before anything is stored, so text typed in this field is dropped when its key
    // leaves the form.
    if (std::find(leave.begin(), leave.end(), code) != leave.end()) return code;
    // A value cut to fit is kept whole when nothing of it was changed.
    if (static_cast<int>(field.value->size()) > width && typed == shown) typed = *field.value;
    *field.value = field.accept(std::move(typed));
    // Uses the width from before the edit, so blanks cover what a shorter accepted value no longer
    // fills.
    PrintValue(tui, layout, field, Shown(*field.value, width));
  }
  return std::nullopt;
}

}  // namespace kestravo
