// KESTRAVO.MNU, the menu definition file: the look of every pick list and the
// window kit's menu tables, in a fixed byte layout (16-bit values low byte
// first):
//
//   0    54 bytes  not read
//   54   16        PickListSettings, eight words
//   70   22        second settings block, eleven words
//   92   1         menu count n
//   93   1         second menu number
//   94   2n        per menu: widest item text length, last item number
//   94+2n n        not read
//   94+3n          item records, menu by menu, items 0 to the menu's last:
//                  length L, kind byte, hot-key character, 16-bit value, L
//                  bytes of text (a record is L + 5 bytes)
//
// Every part is read at its own offset. Only PickListSettings is used by the
// rest of the program; the rest is kept as the kit holds it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/pick_list_settings.h"

namespace kestravo {

inline constexpr const char* kMenuFileName = "KESTRAVO.MNU";

// The tables hold menus 0 to 30 and items 0 to 30 of each.
inline constexpr int kMenuCapacity = 31;
inline constexpr int kItemCapacity = 31;

// KitStatus after loading a file that opens but ends before the records it
// declares. Error numbers are far smaller, so it cannot be taken for one.
inline constexpr int16_t kMenuFileDamaged = -1000;
inline constexpr const char* kMenuFileDamagedMessage = "KESTRAVO.MNU is damaged.";
// KitStatus for a file that is not a regular file (a FIFO, a device, a
// directory), which is not read at all.
inline constexpr int16_t kMenuFileNotRegular = -1001;
// The message for such a file, naming what stands there ("a FIFO").
std::string MenuFileNotRegularMessage(const std::string& kind);

inline constexpr int kItemText2CopyLength = 12;
inline constexpr int kItemText3CopyLength = 4;

struct MenuHeader {
  int16_t lastItem = 0;
  int16_t widestText = 0;  // of items 1 and up
};

struct ItemCode {
  uint8_t kind = 0;
  int16_t value = 0;
  uint8_t hotKey = 0;
};

struct MenuTables {
  std::array<MenuHeader, kMenuCapacity> headers{};
  std::array<std::array<ItemCode, kItemCapacity>, kMenuCapacity> itemCodes{};
  // (no {} here: Clang 14 crashes building the aggregate initialiser of this
  // table of strings, which default-construct empty anyway)
  std::array<std::array<std::string, kItemCapacity>, kMenuCapacity> itemTexts;
  int16_t lastMenuNumber = 0;  // the highest menu loaded
  int16_t secondMenuNumber = 0;
};

// Everything the loader fills besides PickListSettings, which the program
// keeps beside it for the pick lists.
struct MenuData {
  MenuTables tables;
  std::array<int16_t, 11> secondSettings{};
  // Copies of item texts 2 and 3 of menu 0, blank-padded or cut to 12 and 4
  // characters.
  std::string itemText2Copy;
  std::string itemText3Copy;
  // What stands under the file's name when it is not a regular file ("a
  // FIFO", "a directory"); empty otherwise.
  std::string notRegularKind;
};

// Empties menus 0 to the last menu number, items 0 to each one's last item:
// kind and hot key blank, value 0, and with a nonzero flag the text a single
// blank; each of those menus' header becomes (0, 0), then both menu numbers
// 0.
void ClearMenuTables(MenuTables& tables, int flag);

// Loads the file. When it cannot be opened or read, KitStatus is the negated
// error number (-2 for a missing file) and nothing more is loaded; a file
// that is not a regular file gives kMenuFileNotRegular. On success
// KitStatus is left as it was.
//
// A file that declares more than the tables hold is read as far as it fits:
// menus past 30 are not loaded, and items past 30 are not kept but their
// records are still stepped over so later menus are found at their offsets.
// The last menu number and each header's last item then count only what was
// loaded, so they never point outside the tables. A file that ends before
// anything it declares (a settings block, a header, a record) sets KitStatus
// to kMenuFileDamaged; what was read before that point stays loaded, and the
// short texts are not copied.
void LoadMenuFile(MenuData& data, PickListSettings& pickList, int16_t& KitStatus,
                  const std::string& fileName);

}  // namespace kestravo
