#include "ui/menu_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/file_io.h"

namespace kestravo {
namespace {

constexpr off_t kSettingsOffset = 54;
constexpr off_t kSecondSettingsOffset = 70;
constexpr off_t kMenuCountOffset = 92;
constexpr off_t kHeadersOffset = 94;
constexpr std::size_t kRecordHeadSize = 5;

int16_t Word(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

std::string Fit(const std::string& text, std::size_t length) {
  std::string out = text.substr(0, length);
  out.resize(length, ' ');
  return out;
}

// Reads at absolute offsets and remembers the first failure: after one, later
// reads do nothing and fail too.
class MenuFileReader {
 public:
  explicit MenuFileReader(int fd) : fd_(fd) {}

  bool Read(off_t offset, void* out, std::size_t size) {
    if (status_ != 0) return false;
    auto* bytes = static_cast<uint8_t*>(out);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got =
          ::pread(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        status_ = static_cast<int16_t>(-errno);
        return false;
      }
      if (got == 0) {
        status_ = kMenuFileDamaged;
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  // 0, the negated error number, or kMenuFileDamaged.
  int16_t Status() const { return status_; }

 private:
  int fd_;
  int16_t status_ = 0;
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
  off_t position = kHeadersOffset + 3 * menuCount;
  for (int m = 0; m < menusKept; ++m) {
    for (int i = 0; i <= declaredLastItem[m]; ++i) {
      uint8_t head[kRecordHeadSize];
      if (!reader.Read(position, head, sizeof head)) return false;
      const std::size_t length = head[0];
      char text[255];
      if (!reader.Read(position + static_cast<off_t>(kRecordHeadSize), text, length)) return false;
      if (i < kItemCapacity) {
        tables.itemTexts[m][i].assign(text, length);
        tables.itemCodes[m][i] = ItemCode{head[1], Word(head + 3), head[2]};
      }
      position += static_cast<off_t>(kRecordHeadSize + length);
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

void LoadMenuFile(MenuData& data, PickListSettings& pickList, int16_t& KitStatus,
                  const std::string& fileName) {
  UniqueFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    KitStatus = static_cast<int16_t>(-errno);
    return;
  }
  MenuFileReader reader(file.Get());
  if (!LoadContents(reader, data, pickList)) {
    KitStatus = reader.Status();
    return;
  }
  data.itemText2Copy = Fit(data.tables.itemTexts[0][2], kItemText2CopyLength);
  data.itemText3Copy = Fit(data.tables.itemTexts[0][3], kItemText3CopyLength);
}

}  // namespace kestravo
