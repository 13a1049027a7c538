// Only the pick-list settings in a menu file change how the program looks.
#include <gtest/gtest.h>

#include <string>

#include "support/recording_console.h"
#include "support/temp_dir.h"
#include "ui/menu_file.h"
#include "ui/pick_list.h"
#include "ui/tui.h"

namespace kestravo {
namespace {

// What a directory-sized pick list looks like, key by key, with the look a
// menu file gives it.
std::vector<ScreenImage> ListScreensWith(const std::string& menuFile) {
  test::WriteFile("KESTRAVO.MNU", menuFile);
  MenuData data;
  PickListSettings settings;
  int16_t status = 0;
  ClearMenuTables(data.tables, 1);
  LoadMenuFile(data, settings, status, "KESTRAVO.MNU");
  EXPECT_EQ(status, 0);

  test::RecordingConsole console;
  Tui tui(console);
  std::array<std::string, 31> lines;
  for (int i = 1; i <= 30; ++i) lines[i] = "Board number " + std::to_string(i);
  int16_t top = 1, left = 12, height = 22, width = 57, option = 0, selection = 0, count = 30;
  console.Keys({test::keys::kDown, test::keys::kPgDn, test::keys::kUp, test::keys::kEnter});
  POPLIST(tui, top, left, height, width, option, selection, lines, count, settings);
  std::vector<ScreenImage> screens;
  for (const test::KeySnapshot& s : console.Snapshots()) screens.push_back(s.image);
  screens.push_back(tui.screen.Image());
  return screens;
}

class MenuLook : public test::InTempDir {};

TEST_F(MenuLook, FilesDifferingOutsideTheSettingsGiveTheSameScreens) {
  const std::string shipped =
      test::ReadFile(std::string(KESTRAVO_BINARY_DIR) + "/run/KESTRAVO.MNU");
  ASSERT_GT(shipped.size(), 94u);
  std::string other = shipped;
  for (size_t i = 0; i < 54; ++i) other[i] = static_cast<char>(0xA5);
  for (size_t i = 70; i < 92; ++i) other[i] = static_cast<char>(i);
  ASSERT_NE(other, shipped);

  const std::vector<ScreenImage> a = ListScreensWith(shipped);
  const std::vector<ScreenImage> b = ListScreensWith(other);
  ASSERT_EQ(a.size(), 5u);
  EXPECT_TRUE(a == b);

  // A change inside the settings does show: the highlight colour here.
  std::string recoloured = shipped;
  recoloured[56] = static_cast<char>(recoloured[56] ^ 0x07);
  EXPECT_FALSE(ListScreensWith(recoloured) == a);
}

}  // namespace
}  // namespace kestravo
