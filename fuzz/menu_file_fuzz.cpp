// KESTRAVO.MNU: any bytes load without touching memory outside the tables;
// the tables never point outside themselves; a file that loads reads its
// settings from their offsets and loads the same with anything appended,
// and a file found damaged stays damaged when cut shorter.

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "ui/menu_file.h"
#include "ui/pick_list_settings.h"

namespace kestravo::fuzz {
namespace {

struct Loaded {
  MenuData data;
  PickListSettings pickList;
  int16_t status = 0;
};

// As the program does at start: the tables cleared, then the file loaded.
std::unique_ptr<Loaded> Load(std::string_view file) {
  auto loaded = std::make_unique<Loaded>();
  if (!KESTRAVO_CHECK(PutFile(kMenuFileName, file), "cannot write KESTRAVO.MNU")) return loaded;
  ClearMenuTables(loaded->data.tables, 1);
  LoadMenuFile(loaded->data, loaded->pickList, loaded->status, kMenuFileName);
  return loaded;
}

bool Same(const Loaded& a, const Loaded& b, std::string& difference) {
  const MenuTables& x = a.data.tables;
  const MenuTables& y = b.data.tables;
  if (a.status != b.status || a.pickList.words != b.pickList.words ||
      a.data.secondSettings != b.data.secondSettings || x.lastMenuNumber != y.lastMenuNumber ||
      x.secondMenuNumber != y.secondMenuNumber || a.data.itemText2Copy != b.data.itemText2Copy ||
      a.data.itemText3Copy != b.data.itemText3Copy) {
    difference = "status, settings, menu numbers or short texts";
    return false;
  }
  for (int m = 0; m < kMenuCapacity; ++m) {
    if (x.headers[m].lastItem != y.headers[m].lastItem ||
        x.headers[m].widestText != y.headers[m].widestText) {
      difference = "header of menu " + std::to_string(m);
      return false;
    }
    for (int i = 0; i < kItemCapacity; ++i) {
      const ItemCode& p = x.itemCodes[m][i];
      const ItemCode& q = y.itemCodes[m][i];
      if (p.kind != q.kind || p.value != q.value || p.hotKey != q.hotKey ||
          x.itemTexts[m][i] != y.itemTexts[m][i]) {
        difference = "item " + std::to_string(i) + " of menu " + std::to_string(m);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int CheckMenuFile(const uint8_t* data, size_t size) {
  const InWorkDir work;
  if (!KESTRAVO_CHECK(work.Entered(), "no private directory under TMPDIR")) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<Loaded> loaded = Load(file);
  const MenuTables& tables = loaded->data.tables;

  if (!KESTRAVO_CHECK(loaded->status == 0 || loaded->status == kMenuFileDamaged,
                      "KitStatus " + std::to_string(loaded->status)))
    return 0;
  KESTRAVO_CHECK(tables.lastMenuNumber >= -1 && tables.lastMenuNumber < kMenuCapacity,
                 "last menu " + std::to_string(tables.lastMenuNumber));
  for (int m = 0; m < kMenuCapacity; ++m) {
    KESTRAVO_CHECK(
        tables.headers[m].lastItem >= 0 && tables.headers[m].lastItem < kItemCapacity,
        "menu " + std::to_string(m) + " last item " + std::to_string(tables.headers[m].lastItem));
    for (int i = 0; i < kItemCapacity; ++i)
      KESTRAVO_CHECK(tables.itemTexts[m][i].size() <= 255, "item text length");
  }

  if (loaded->status == 0) {
    if (!KESTRAVO_CHECK(file.size() >= 94, std::to_string(file.size()) + " bytes load")) return 0;
    // The pick lists' look is the sixteen bytes at 54, low byte first.
    for (size_t w = 0; w < loaded->pickList.words.size(); ++w) {
      const auto low = static_cast<uint8_t>(file[54 + 2 * w]);
      const auto high = static_cast<uint8_t>(file[55 + 2 * w]);
      KESTRAVO_CHECK(loaded->pickList.words[w] == static_cast<int16_t>(low | (high << 8)),
                     "word " + std::to_string(w));
    }
    KESTRAVO_CHECK(loaded->data.itemText2Copy.size() == kItemText2CopyLength &&
                       loaded->data.itemText3Copy.size() == kItemText3CopyLength,
                   "short texts");
    // Every part is read at its offset, so what follows the last record
    // changes nothing.
    const std::unique_ptr<Loaded> longer = Load(file + std::string(300, '\xff'));
    std::string difference;
    KESTRAVO_CHECK(Same(*loaded, *longer, difference), "appended bytes change " + difference);
  } else if (!file.empty()) {
    const std::unique_ptr<Loaded> shorter = Load(file.substr(0, file.size() - 1));
    KESTRAVO_CHECK(shorter->status == kMenuFileDamaged, "damaged, but loads without its last byte");
  }
  return 0;
}

}  // namespace kestravo::fuzz
