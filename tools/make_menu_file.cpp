// Writes the KESTRAVO.MNU that ships with the program: the look of every pick
// list and two small menus, in the menu file's byte layout.
//
//   make_menu_file OUTPUT-PATH

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The pick lists: white on blue with a black-on-cyan bar, a double frame
// with a shadow to the lower right, opening from the centre.
constexpr int16_t kNormalColor = 0x1F;
constexpr int16_t kHighlightColor = 0x30;
constexpr int16_t kPointerColor = 0x1E;  // yellow on blue, shown only without a frame
constexpr int16_t kDoubleFrame = 2;
constexpr int16_t kShadowLowerRight = 2;
constexpr int16_t kOpenFromCentre = 1;
constexpr int16_t kUnusedWord = 0;

// The second settings block is kept by the program and read by nothing: it
// repeats the pick lists' colours and frame and leaves the rest zero.
constexpr int16_t kSecondSettings[11] = {
    kNormalColor, kHighlightColor, kDoubleFrame, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr uint8_t kKindTitle = 'T';
constexpr uint8_t kKindCommand = 'C';

struct Item {
  uint8_t kind;
  uint8_t hotKey;
  int16_t value;
  std::string text;
};

// Item 0 of each menu is its title.
const std::vector<std::vector<Item>> kMenus = {
    {
        {kKindTitle, ' ', 0, "KESTRAVO"},
        {kKindCommand, 'D', 1, "Dial marked boards"},
        {kKindCommand, 'M', 2, "Maintenance"},
        {kKindCommand, 'Q', 3, "Quit"},
    },
    {
        {kKindTitle, ' ', 0, "SORT"},
        {kKindCommand, 'N', 1, "By name"},
        {kKindCommand, 'C', 2, "By city"},
        {kKindCommand, 'P', 3, "By port"},
    },
};
constexpr uint8_t kSecondMenuNumber = 0;

constexpr std::size_t kSettingsOffset = 54;
const std::string kSignature = "KESTRAVO menu definitions\r\n\x1a";

void PutWord(std::string& out, int16_t word) {
  const auto bits = static_cast<uint16_t>(word);
  out += static_cast<char>(bits & 0xFF);
  out += static_cast<char>(bits >> 8);
}

std::string MenuFileBytes() {
  std::string out = kSignature;
  out.resize(kSettingsOffset, '\0');
  for (int16_t word : {kNormalColor, kHighlightColor, kUnusedWord, kDoubleFrame, kUnusedWord,
                       kPointerColor, kShadowLowerRight, kOpenFromCentre})
    PutWord(out, word);
  for (int16_t word : kSecondSettings) PutWord(out, word);

  out += static_cast<char>(kMenus.size());
  out += static_cast<char>(kSecondMenuNumber);
  for (const auto& menu : kMenus) {
    std::size_t widest = 0;
    for (std::size_t i = 1; i < menu.size(); ++i) widest = std::max(widest, menu[i].text.size());
    out += static_cast<char>(widest);
    out += static_cast<char>(menu.size() - 1);
  }
  // One byte per menu that the loader skips.
  out.append(kMenus.size(), '\0');
  for (const auto& menu : kMenus) {
    for (const Item& item : menu) {
      out += static_cast<char>(item.text.size());
      out += static_cast<char>(item.kind);
      out += static_cast<char>(item.hotKey);
      PutWord(out, item.value);
      out += item.text;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-PATH\n", argv[0]);
    return 2;
  }
  const std::string bytes = MenuFileBytes();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
