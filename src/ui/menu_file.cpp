#include "ui/menu_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "base/file_io.h"

namespace kestravo {
namespace {

constexpr std::size_t kSettingsOffset = 54;
constexpr std::size_t kSecondSettingsOffset = 70;
constexpr std::size_t kMenuCountOffset = 92;
constexpr std::size_t kHeadersOffset = 94;
constexpr std::size_t kRecordHeadSize = 5;

int16_t Word(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string Fit(const std::string& text, std::size_t length) {
  std::string out = text.substr(0, length);
  out.resize(length, ' ');
  return out;
}

// Everything the loader can ever reach: the headers of 255 menus and, for
// the 31 it keeps, 256 records of at most 260 bytes each.
constexpr std::size_t kReadLimit = 4 << 20;

// Reads at absolute offsets of the file's bytes and remembers the first
// failure: after one, later reads do nothing and fail too.
class MenuFileReader {
 public:
  explicit MenuFileReader(std::string_view bytes) : bytes_(bytes) {}

  bool Read(std::size_t offset, void* out, std::size_t size) {
    if (damaged_) return false;
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
      damaged_ = true;
      return false;
    }
    std::copy_n(bytes_.data() + offset, size, static_cast<char*>(out));
    return true;
  }

 private:
  std::string_view bytes_;
  bool damaged_ = false;
};

// Loads what follows the open; false when the reader failed on the way.
bool LoadContents(MenuFileReader& reader, MenuData& data, PickListSettings& pickList) {
  MenuTables& tables = data.tables;

  uint8_t settings[16];
  if (!reader.Read(kSettingsOffset, settings, sizeof settings)) return false;
  for (std::size_t w = 0; w < pickList.words.size(); ++w)
    pickList.words[w] = Word(settings + 2 * w);

  uint8_t second[22];
  if (!reader.Read(kSecondSettingsOffset, second, sizeof second)) return false;
  for (std::size_t w = 0; w < data.secondSettings.size(); ++w)
    data.secondSettings[w] = Word(second + 2 * w);

  uint8_t counts[2];
  if (!reader.Read(kMenuCountOffset, counts, sizeof counts)) return false;
  const int menuCount = counts[0];
  const int menusKept = std::min(menuCount, kMenuCapacity);
  tables.lastMenuNumber = static_cast<int16_t>(menusKept - 1);
  tables.secondMenuNumber = counts[1];

  // The file's own last item numbers; the headers keep them cut to the table.
  std::array<int, kMenuCapacity> declaredLastItem{};
  for (int m = 0; m < menusKept; ++m) {
    uint8_t header[2];
    if (!reader.Read(kHeadersOffset + 2 * m, header, sizeof header)) return false;
    declaredLastItem[m] = header[1];
    tables.headers[m].lastItem = static_cast<int16_t>(std::min<int>(header[1], kItemCapacity - 1));
    tables.headers[m].widestText = header[0];
  }

  // Records of menus past the tables come after all the kept ones, so they
  // need not be walked; items past the tables must be, to find what follows.
  std::size_t position = kHeadersOffset + 3 * menuCount;
  for (int m = 0; m < menusKept; ++m) {
    for (int i = 0; i <= declaredLastItem[m]; ++i) {
      uint8_t head[kRecordHeadSize];
      if (!reader.Read(position, head, sizeof head)) return false;
      const std::size_t length = head[0];
      char text[255];
      if (!reader.Read(position + kRecordHeadSize, text, length)) return false;
      if (i < kItemCapacity) {
        tables.itemTexts[m][i].assign(text, length);
        tables.itemCodes[m][i] = ItemCode{head[1], Word(head + 3), head[2]};
      }
      position += kRecordHeadSize + length;
    }
  }
  return true;
}

}  // namespace

void ClearMenuTables(MenuTables& tables, int flag) {
  const int lastMenu = std::min<int>(tables.lastMenuNumber, kMenuCapacity - 1);
  for (int m = 0; m <= lastMenu; ++m) {
    const int lastItem = std::min<int>(tables.headers[m].lastItem, kItemCapacity - 1);
    for (int i = 0; i <= lastItem; ++i) {
      tables.itemCodes[m][i] = ItemCode{' ', 0, ' '};
      if (flag != 0) tables.itemTexts[m][i] = " ";
    }
    tables.headers[m] = MenuHeader{};
  }
  tables.lastMenuNumber = 0;
  tables.secondMenuNumber = 0;
}

std::string MenuFileNotRegularMessage(const std::string& kind) {
  return "KESTRAVO.MNU is " + kind +
         ", not a regular file. Put the KESTRAVO.MNU that comes with Kestravo in its place.";
}

void LoadMenuFile(MenuData& data, PickListSettings& pickList, int16_t& KitStatus,
                  const std::string& fileName) {
  std::string bytes;
  const ReadResult read = ReadFileStart(fileName, kReadLimit, bytes);
  data.notRegularKind.clear();
  if (read.step == ReadStep::NotRegular) {
    data.notRegularKind = read.kind;
    KitStatus = kMenuFileNotRegular;
    return;
  }
  if (!read.ok()) {
    KitStatus = static_cast<int16_t>(-read.error);
    return;
  }
  MenuFileReader reader(bytes);
  if (!LoadContents(reader, data, pickList)) {
    KitStatus = kMenuFileDamaged;
    return;
  }
  data.itemText2Copy = Fit(data.tables.itemTexts[0][2], kItemText2CopyLength);
  data.itemText3Copy = Fit(data.tables.itemTexts[0][3], kItemText3CopyLength);
}

}  // namespace kestravo
