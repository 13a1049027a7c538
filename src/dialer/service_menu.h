// STARLINK.MNU: the network's own services, one per line, as the services
// menu lists them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_io.h"

namespace kestravo {

inline constexpr const char* kServiceMenuFile = "STARLINK.MNU";
// Slots 1 to 50 hold services; slot 0 stays empty (the list's title).
inline constexpr int kServiceSlots = 51;
inline constexpr int kMaxServices = kServiceSlots - 1;

struct ServiceMenu {
  // A label is its line as read, shown by the list; its code is the label's
  // first two characters with blanks removed at both ends, sent to the
  // network for it ("GA Galaxy" gives "GA", "7 News" gives "7", a label that
  // begins with two blanks an empty code).
  std::array<std::string, kServiceSlots> labels;
  std::array<std::string, kServiceSlots> codes;
  int16_t Count = 0;
  // Non-empty lines beyond the 50 the tables hold; they are not listed.
  int leftOut = 0;
};

// Fills the menu from the file's text. Lines end at a line feed (a carriage
// return before it dropped) or at the end of the text; an end-of-file
// character (26) ends the text; empty lines take no slot.
void ParseServiceMenu(std::string_view text, ServiceMenu& menu);

// Reads STARLINK.MNU in the current directory. When it cannot be read (or is
// no regular file) the result says why and the menu is empty.
ReadResult LoadServiceMenu(ServiceMenu& menu);

}  // namespace kestravo
