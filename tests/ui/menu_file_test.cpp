/*
 * Builds menu files byte by byte in strings, loads them with LoadMenuFile and checks the tables,
 * settings and status that result. Small helpers append words and records, and two builders put
 * whole files together from them. The fixture writes such a string into a temporary directory and
 * loads it into its own members. A successful load leaves the status as it was, so tests that load
 * repeatedly set it back to 0 in between.
 */
#include "ui/menu_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

// Low byte first: 0x1234 is stored as 34 12.
void Word(std::string& out, uint16_t word) {
  out += static_cast<char>(word & 0xFF);
  out += static_cast<char>(word >> 8);
}

// An item record is 5 bytes followed by its text, so "MAIN" takes 9 bytes. The length is a single
// byte, which limits a text to 255 characters.
void Record(std::string& out, char kind, char hotKey, uint16_t value, const std::string& text) {
  out += static_cast<char>(text.size());
  out += kind;
  out += hotKey;
  Word(out, value);
  out += text;
}

// Bytes 0 to 93 of a file: junk where nothing is read, the two settings
// blocks, the menu count and the second menu number.
std::string FileHead(uint8_t menuCount, uint8_t secondMenu) {
  // The filler covers bytes 0 to 53. The eight words then take bytes 54 to 69, the eleven words 70
  // to 91, and the two single bytes 92 and 93.
  std::string out(54, '\xEE');
  for (uint16_t w : {0x1F, 0x30, 0x0102, 2, 0xFFFF, 0x1E, 2, 0x8001}) Word(out, w);
  for (uint16_t w = 0; w < 11; ++w) Word(out, static_cast<uint16_t>(0x0A00 + w));
  out += static_cast<char>(menuCount);
  out += static_cast<char>(secondMenu);
  return out;
}

// The words are read as signed 16-bit numbers, so 0xFFFF in the file is -1 here.
const PickListSettings kExpectedSettings{
    {0x1F, 0x30, 0x0102, 2, -1, 0x1E, 2, static_cast<int16_t>(0x8001)}};

// Two menus: menu 0 with items 0 to 3 (item 1 empty), menu 1 with item 0.
std::string TwoMenuFile() {
  std::string out = FileHead(2, 7);
  out += "\x0E\x03";  // menu 0: widest 14, last item 3
  out += "\x02";      // menu 1: widest 2,
  // Appended as a character, because a NUL inside a string literal would end the text that +=
  // copies.
  out += '\0';        // last item 0
  // One byte for each menu lies between the headers and the records: 2 here, 40 in OversizedFile.
  // The first record is therefore at 94 + 3 * menus, which is 100 for two menus.
  out += "\xFF\xFF";  // two bytes nobody reads
  Record(out, 'T', ' ', 0, "MAIN");
  Record(out, 'C', 'a', 0x1234, "");
  Record(out, 'C', 'b', 0xFFFE, "Maintenance menu");
  Record(out, 'C', 'q', 3, "Qu");
  Record(out, 'X', 'z', 9, "S1");
  return out;
}

// Each test has a directory of its own; the file is loaded by its full path.
class MenuFileTest : public test::InTempDir {
 protected:
  void SetUp() override {
    test::InTempDir::SetUp();
    path_ = Dir() + "/KESTRAVO.MNU";
    ClearMenuTables(data_.tables, 1);
  }

  void Write(const std::string& bytes) {
    // Old content is dropped, so a shorter file keeps no tail of a longer one. The stream closes
    // on return, before Load opens the path.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  void Load() { LoadMenuFile(data_, pickList_, status_, path_); }

  std::string path_;
  MenuData data_;
  PickListSettings pickList_;
  int16_t status_ = 0;
};

TEST_F(MenuFileTest, MenuFileLoadFindsEveryPartAtItsOffset) {
  const std::string bytes = TwoMenuFile();
  // Checks the built file itself first, so that a slip in the builders is not taken for a wrong
  // offset in the loader.
  ASSERT_EQ(bytes.substr(100, 5), std::string("\x04T \0\0", 5)) << "first record at 100";
  Write(bytes);
  status_ = 5;
  Load();
  EXPECT_EQ(status_, 5) << "success leaves the status alone";

  EXPECT_EQ(pickList_.words, kExpectedSettings.words);
  for (int w = 0; w < 11; ++w) EXPECT_EQ(data_.secondSettings[w], 0x0A00 + w);

  const MenuTables& t = data_.tables;
  EXPECT_EQ(t.lastMenuNumber, 1);
  EXPECT_EQ(t.secondMenuNumber, 7);
  EXPECT_EQ(t.headers[0].lastItem, 3);
  // Taken from the header as stored, not measured: the longest text of menu 0 has 16 characters,
  // yet 14 is expected.
  EXPECT_EQ(t.headers[0].widestText, 14);
  EXPECT_EQ(t.headers[1].lastItem, 0);
  EXPECT_EQ(t.headers[1].widestText, 2);

  const struct {
    int menu, item;
    uint8_t kind, hotKey;
    int16_t value;
    std::string text;
  } items[] = {
      {0, 0, 'T', ' ', 0, "MAIN"},
      {0, 1, 'C', 'a', 0x1234, ""},
      {0, 2, 'C', 'b', -2, "Maintenance menu"},
      {0, 3, 'C', 'q', 3, "Qu"},
      {1, 0, 'X', 'z', 9, "S1"},
  };
  for (const auto& e : items) {
    SCOPED_TRACE("menu " + std::to_string(e.menu) + " item " + std::to_string(e.item));
    const ItemCode& code = t.itemCodes[e.menu][e.item];
    EXPECT_EQ(code.kind, e.kind);
    EXPECT_EQ(code.hotKey, e.hotKey);
    EXPECT_EQ(code.value, e.value);
    EXPECT_EQ(t.itemTexts[e.menu][e.item], e.text);
  }
  EXPECT_EQ(t.itemTexts[1][1], "") << "no record was read past menu 1's last item";
  // The copies have fixed widths, 12 for item 2 and 4 for item 3 of menu 0. "Maintenance menu" is
  // cut after its blank, and "Qu" is filled up with two blanks.
  EXPECT_EQ(data_.itemText2Copy, "Maintenance ");
  EXPECT_EQ(data_.itemText3Copy, "Qu  ");
}

TEST_F(MenuFileTest, MenuFileWithoutMenusLoadsOnlyTheSettings) {
  Write(FileHead(0, 0));
  Load();
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(pickList_.words, kExpectedSettings.words);
  EXPECT_EQ(data_.secondSettings[10], 0x0A0A);
  // The last menu number is the count less one, so a count of 0 gives -1.
  EXPECT_EQ(data_.tables.lastMenuNumber, -1);
  EXPECT_EQ(data_.tables.itemTexts[0][2], "");
  EXPECT_EQ(data_.tables.itemTexts[0][3], "");
  EXPECT_EQ(data_.itemText2Copy, std::string(12, ' '));
  EXPECT_EQ(data_.itemText3Copy, std::string(4, ' '));
}

TEST_F(MenuFileTest, MenuFileThatCannotBeOpenedGivesTheNegatedErrorAndNoFileIsRefused) {
  // Nothing has been written yet, so the open fails with ENOENT, which is 2.
  Load();
  EXPECT_EQ(status_, -2);
  EXPECT_EQ(pickList_.words, PickListSettings{}.words);
  EXPECT_EQ(data_.tables.lastMenuNumber, 0);

  // Neither is read: a FIFO without a writer would hold the load up for ever.
  for (const char* kind : {"a directory", "a FIFO"}) {
    SCOPED_TRACE(kind);
    // On the second pass this takes away the directory, which would make mkfifo fail. On the first
    // pass there is nothing to remove, and the call just returns false.
    fs::remove(path_);
    if (std::string(kind) == "a FIFO") {
      ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
    } else {
      fs::create_directory(path_);
    }
    status_ = 0;
    Load();
    EXPECT_EQ(status_, kMenuFileNotRegular);
    EXPECT_EQ(data_.notRegularKind, kind);
    EXPECT_EQ(MenuFileNotRegularMessage(data_.notRegularKind),
              std::string("KESTRAVO.MNU is ") + kind +
                  ", not a regular file. Put the KESTRAVO.MNU that comes with Kestravo in its "
                  "place.");
    EXPECT_EQ(pickList_.words, PickListSettings{}.words);
  }
}

// Cut anywhere, the file is damaged: a settings block, a header, a record
// head or an item text is missing. A settings block is taken whole or not at
// all.
TEST_F(MenuFileTest, MenuFileCutShortIsReportedDamaged) {
  const std::string whole = TwoMenuFile();
  // Runs from an empty file to one byte short of the whole.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    Write(whole.substr(0, length));
    // Each length starts from default objects, or what an earlier one loaded could pass for this
    // one's result.
    data_ = MenuData{};
    pickList_ = PickListSettings{};
    status_ = 0;
    Load();
    EXPECT_EQ(status_, kMenuFileDamaged);
    // The first settings block ends after 54 + 8 * 2 = 70 bytes. From that length on its words
    // stay loaded although the file is reported damaged.
    EXPECT_EQ(pickList_.words, length < 70 ? PickListSettings{}.words : kExpectedSettings.words);
    EXPECT_EQ(data_.itemText2Copy, "") << "short texts are not copied from a damaged file";
  }
  // The uncut file loads, so the failures above come from the cutting alone.
  Write(whole);
  status_ = 0;
  Load();
  EXPECT_EQ(status_, 0);
}

// 40 menus, the first with items 0 to 40: what fits in the tables is loaded,
// and menu 1 is still found after menu 0's extra records.
std::string OversizedFile(bool withRecordsPastTheTables) {
  std::string out = FileHead(40, 0);
  out += static_cast<char>(5);
  out += static_cast<char>(40);
  // The explicit length keeps the NUL byte, which gives these menus 0 as their last item.
  for (int m = 1; m < 40; ++m) out += std::string("\x03\x00", 2);
  out += std::string(40, '\xFF');
  for (int i = 0; i <= 40; ++i)
    Record(out, 'C', 'k', static_cast<uint16_t>(i), "i" + std::to_string(i));
  for (int m = 1; m < 40; ++m) {
    // Menus past 30 are not loaded, so a file without their records must not count as damaged.
    if (m > 30 && !withRecordsPastTheTables) break;
    Record(out, 'M', 'm', static_cast<uint16_t>(m), "m" + std::to_string(m));
  }
  return out;
}

TEST_F(MenuFileTest, MenuFileDeclaringMoreThanTheTablesHoldLoadsWhatFits) {
  for (bool withRest : {true, false}) {
    SCOPED_TRACE(withRest ? "records of menus 31 to 39 present" : "file ends after menu 30");
    data_ = MenuData{};
    status_ = 0;
    Write(OversizedFile(withRest));
    Load();
    EXPECT_EQ(status_, 0);
    const MenuTables& t = data_.tables;
    // The declared last menu 39 and last item 40 are both lowered to 30, the highest index the
    // tables take.
    EXPECT_EQ(t.lastMenuNumber, 30);
    EXPECT_EQ(t.headers[0].lastItem, 30);
    EXPECT_EQ(t.headers[0].widestText, 5);
    EXPECT_EQ(t.itemTexts[0][30], "i30");
    EXPECT_EQ(t.itemCodes[0][30].value, 30);
    EXPECT_EQ(t.itemTexts[1][0], "m1");
    EXPECT_EQ(t.itemTexts[30][0], "m30");
    EXPECT_EQ(t.itemCodes[30][0].value, 30);
    EXPECT_EQ(data_.itemText2Copy, "i2          ");
  }

  // Clearing what was loaded stays inside the tables too.
  ClearMenuTables(data_.tables, 1);
  EXPECT_EQ(data_.tables.itemTexts[0][30], " ");
  EXPECT_EQ(data_.tables.itemTexts[30][0], " ");
}

TEST_F(MenuFileTest, MenuFileClearEmptiesTheLoadedMenus) {
  Write(TwoMenuFile());
  Load();
  ASSERT_EQ(status_, 0);

  // Works on a copy, so that both flag values can be tried on one load.
  MenuTables kept = data_.tables;
  ClearMenuTables(kept, 0);
  EXPECT_EQ(kept.itemTexts[0][2], "Maintenance menu") << "flag 0 keeps the texts";
  EXPECT_EQ(kept.itemCodes[0][2].kind, ' ');

  MenuTables& t = data_.tables;
  ClearMenuTables(t, 1);
  for (int i = 0; i <= 3; ++i) {
    SCOPED_TRACE("menu 0 item " + std::to_string(i));
    // A cleared text is one blank, not an empty string, which tells it apart from an item that was
    // never touched.
    EXPECT_EQ(t.itemTexts[0][i], " ");
    EXPECT_EQ(t.itemCodes[0][i].kind, ' ');
    EXPECT_EQ(t.itemCodes[0][i].hotKey, ' ');
    EXPECT_EQ(t.itemCodes[0][i].value, 0);
  }
  EXPECT_EQ(t.itemTexts[1][0], " ");
  EXPECT_EQ(t.itemTexts[0][4], "") << "items past a menu's last are not touched";
  EXPECT_EQ(t.headers[0].lastItem, 0);
  EXPECT_EQ(t.headers[0].widestText, 0);
  EXPECT_EQ(t.headers[1].widestText, 0);
  EXPECT_EQ(t.lastMenuNumber, 0);
  EXPECT_EQ(t.secondMenuNumber, 0);
}

TEST_F(MenuFileTest, MenuFileClearStaysInsideTheTablesWhateverTheCounts) {
  MenuTables& t = data_.tables;
  // Both counts are far above 30, so clearing must limit them itself to stay in range.
  t.lastMenuNumber = 200;
  for (MenuHeader& h : t.headers) h.lastItem = 255;
  ClearMenuTables(t, 1);
  EXPECT_EQ(t.itemTexts[30][30], " ");
  EXPECT_EQ(t.lastMenuNumber, 0);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shipped file: white on blue, a black-on-cyan bar, double frame, shadow
// lower right, opening from the centre, yellow pointer.
TEST_F(MenuFileTest, MenuFileShippedLoadsWithItsLook) {
  const std::string command = std::string(KESTRAVO_TOOLS_DIR) + "/make_menu_file " + path_;
  // The tool writes the file that Load reads next, so its exit status is asserted before anything
  // else is checked.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Load();
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(pickList_.NormalColor(), 0x1F);
  EXPECT_EQ(pickList_.HighlightColor(), 0x30);
  EXPECT_EQ(pickList_.FrameCode(), 2);
  EXPECT_EQ(pickList_.PointerColor(), 0x1E);
  EXPECT_EQ(pickList_.ShadowCode(), 2);
  EXPECT_EQ(pickList_.StyleCode(), 1);
  EXPECT_EQ(data_.tables.lastMenuNumber, 1);
  EXPECT_EQ(data_.tables.headers[0].lastItem, 3);
  // The length of "Dial marked boards".
  EXPECT_EQ(data_.tables.headers[0].widestText, 18);
  EXPECT_EQ(data_.tables.itemTexts[0][1], "Dial marked boards");
  EXPECT_EQ(data_.tables.itemTexts[1][3], "By port");
  EXPECT_EQ(data_.itemText2Copy, "Maintenance ");
  EXPECT_EQ(data_.itemText3Copy, "Quit");

  // The build puts the same file in the run directory.
  const std::string shipped = std::string(KESTRAVO_TOOLS_DIR) + "/../run/KESTRAVO.MNU";
  // Compares every byte, so parts that the loader skips have to match too.
  EXPECT_EQ(ReadBytes(shipped), ReadBytes(path_));
}

}  // namespace
}  // namespace kestravo
