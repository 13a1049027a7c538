// Screens as text for golden comparisons: 25 lines of what the PC shows, in
// UTF-8, and a parallel map of attributes drawn with a legend.
#pragma once

#include <map>
#include <string>

#include "ui/text_screen.h"

namespace kestravo::test {

// 25 lines of 80 characters, each code page 437 character as its UTF-8
// glyph, lines joined by "\n" (no line end after the last).
std::string ScreenText(const TextScreen& screen);
// Rows `first` to `last` only, same form.
std::string ScreenRows(const TextScreen& screen, int first, int last);

// 25 lines of 80 characters: each cell's attribute as the legend's character,
// '?' for an attribute the legend lacks.
std::string AttrMap(const TextScreen& screen, const std::map<uint8_t, char>& legend);
std::string AttrRows(const TextScreen& screen, const std::map<uint8_t, char>& legend, int first,
                     int last);

// A text screen holding the image, so the dumps above can show what a console
// was shown.
TextScreen ScreenOf(const ScreenImage& image);

// `length` cells of `row` from `col` as code page 437 bytes.
std::string RowSlice(const ScreenImage& image, int row, int col, int length);

// How many cells from `col` on carry `attr`, stopping at the first that does not.
int RunOf(const ScreenImage& image, int row, int col, uint8_t attr);

}  // namespace kestravo::test
