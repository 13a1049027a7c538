#include "directory/directory_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "directory/bbs_entry.h"
#include "support/directory_records.h"
#include "support/temp_dir.h"

namespace kestravo {
namespace {

using test::Pad;
using test::Record;

// Each test works in a directory of its own, made empty for it.
class DirectoryFixture : public test::InTempDir {
 protected:
  static void WriteFile(const std::string& name, const std::string& bytes) {
    test::WriteFile(name, bytes);
  }
  static std::string ReadFile(const std::string& name) { return test::ReadFile(name); }
  static bool Exists(const std::string& name) { return test::FileExists(name); }
};

// ---------------------------------------------------------------- loading

class DirectoryLoad : public DirectoryFixture {};

TEST_F(DirectoryLoad, MissingFileGivesAnEmptyDirectoryAndCreatesTheFile) {
  DirectoryTables tables;
  tables.EntryCount = 2;
  tables.BbsNames[1] = "left over";
  LoadDirectory(tables);
  EXPECT_EQ(tables.EntryCount, 0);
  EXPECT_EQ(tables.BbsNames[1], "left over");  // above EntryCount: kept
  ASSERT_TRUE(Exists("KESTRAVO.DAT"));
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), "");
}

TEST_F(DirectoryLoad, FileLengthGivesTheEntryCountRoundedHalfToEven) {
  std::string bytes;
  for (int k = 1; k <= 3; ++k)
    bytes += Record("Board " + std::to_string(k), 5550100 + k, "CITY", static_cast<int16_t>(k));
  const std::vector<std::pair<size_t, int>> cases = {
      {0, 0},  {29, 0},  {30, 0},  {31, 1},  {60, 1},  {89, 1},
      {90, 2}, {120, 2}, {149, 2}, {150, 2}, {151, 3}, {180, 3},
  };
  for (const auto& [length, count] : cases) {
    SCOPED_TRACE("length " + std::to_string(length));
    WriteFile("KESTRAVO.DAT", bytes.substr(0, length));
    DirectoryTables tables;
    LoadDirectory(tables);
    EXPECT_EQ(tables.EntryCount, count);
    EXPECT_EQ(tables.keptCount, 0);
    for (int i = 1; i <= count; ++i)
      EXPECT_EQ(tables.BbsNames[i], Pad("Board " + std::to_string(i)));
  }
}

TEST_F(DirectoryLoad, PartialLastRecordIsReadAsFarAsItGoesAndSavedWhole) {
  const std::string first = Record("Copper Kettle", 5550142, "DENVER", 2015);
  const std::string second = Record("Night Owl", 5551234, "BOSTON", 1234);
  WriteFile("KESTRAVO.DAT", first + second.substr(0, 30));  // 90 bytes: two entries
  DirectoryTables tables;
  LoadDirectory(tables);
  ASSERT_EQ(tables.EntryCount, 2);
  EXPECT_EQ(tables.BbsNames[2], Pad("Night Owl"));
  EXPECT_EQ(tables.OutdialCities[2], Pad(""));
  EXPECT_EQ(tables.OutdialPorts[2], "");
  EXPECT_EQ(tables.DisplayLines[2], Pad("Night Owl") + " " + Pad("") + " ");

  // Written back, the short record is made whole: the five number bytes it
  // had, zero for the other three, a blank city and port 0.
  WriteDirectoryFile(tables);
  const std::string expected =
      first + second.substr(0, 30) + std::string(3, '\0') + Pad("") + std::string(2, '\0');
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), expected);
}

TEST_F(DirectoryLoad, TextFormsAndListLines) {
  WriteFile("KESTRAVO.DAT", Record("Zero Board", 0, "NOWHERE", 0) +
                                Record("Minus Board", 5551234, "DENVER", -5) +
                                Record("Night Owl", 5551234, "BOSTON", 1234));
  DirectoryTables tables;
  tables.DisplayLines[3] = "marked *";
  LoadDirectory(tables);
  ASSERT_EQ(tables.EntryCount, 3);

  EXPECT_EQ(tables.BbsNumbers[1], "");
  EXPECT_EQ(tables.OutdialPorts[1], "");
  EXPECT_EQ(tables.DisplayLines[1], Pad("Zero Board") + " " + Pad("NOWHERE") + " ");

  EXPECT_EQ(tables.BbsNumbers[2], " 5551234");
  EXPECT_EQ(tables.OutdialPorts[2], "-5");
  EXPECT_EQ(tables.DisplayLines[2], Pad("Minus Board") + " " + Pad("DENVER") + " -5");

  // Name in columns 1-25, city 27-51, the port text from column 53 with its
  // own blank, digits from 54; the number is not shown.
  const std::string& line = tables.DisplayLines[3];
  EXPECT_EQ(line, Pad("Night Owl") + " " + Pad("BOSTON") + "  1234");
  EXPECT_EQ(line.substr(26, 6), "BOSTON");
  EXPECT_EQ(line.substr(52), " 1234");
}

// Records past the tables' room stay in memory as read and go back to the
// file after the saved entries.
TEST_F(DirectoryLoad, RecordsBeyondTheTablesAreKeptAndSavedBack) {
  std::vector<std::string> records;
  std::string bytes;
  for (int k = 1; k <= 299; ++k) {
    records.push_back(Record("Board " + std::to_string(k), 5550000 + k * 0.5,
                             "CITY " + std::to_string(k), static_cast<int16_t>(k * 100 - 15000)));
    bytes += records.back();
  }
  WriteFile("KESTRAVO.DAT", bytes);
  DirectoryTables tables;
  LoadDirectory(tables);
  EXPECT_EQ(tables.EntryCount, kMaxEntries);
  EXPECT_EQ(kMaxEntries, 297);
  EXPECT_TRUE(DirectoryFull(tables));
  EXPECT_EQ(tables.keptCount, 2);
  EXPECT_EQ(tables.keptRecords, records[297] + records[298]);
  EXPECT_EQ(tables.BbsNames[297], Pad("Board 297"));

  // Unedited entries come back byte for byte; the edited one as edited.
  tables.BbsNames[5] = "Renamed Board";
  WriteDirectoryFile(tables);
  std::string expected = bytes;
  expected.replace(4 * 60, 60, Record("Renamed Board", 5550002.5, "CITY 5", -14500));
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), expected);

  // One entry fewer: the kept records follow straight after the entries.
  tables.BbsNames[5] = "";
  WriteDirectoryFile(tables);
  expected.erase(4 * 60, 60);
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), expected);

  // A smaller file loaded later leaves nothing kept.
  WriteFile("KESTRAVO.DAT", records[0]);
  LoadDirectory(tables);
  EXPECT_EQ(tables.EntryCount, 1);
  EXPECT_EQ(tables.keptCount, 0);
  EXPECT_EQ(tables.keptRecords, "");
  EXPECT_FALSE(DirectoryFull(tables));
}

TEST(DirectoryCapacity, FullAtTheLastEntryTheListsLeaveRoomFor) {
  DirectoryTables tables;
  tables.EntryCount = 296;
  EXPECT_FALSE(DirectoryFull(tables));
  tables.EntryCount = 297;
  EXPECT_TRUE(DirectoryFull(tables));
  // The dial menu's three command lines after the last entry still fit.
  EXPECT_LE(kMaxEntries + 3, kDirectorySlots - 1);
}

// ---------------------------------------------------------------- writing

class DirectoryWrite : public DirectoryFixture {};

TEST_F(DirectoryWrite, EntriesWithoutANameAreLeftOutAndTheRestCloseUp) {
  DirectoryTables tables;
  const std::vector<std::vector<std::string>> entries = {
      {Pad("Alpha"), " 5550001", " 100", Pad("ATLANTA")},
      {"", "", "", ""},
      {Pad("Gamma"), " 5550003", " 300", Pad("CHICAGO")},
      {Pad(""), " 5550004", " 400", Pad("DALLAS")},  // 25 blanks is a name
  };
  for (size_t k = 0; k < entries.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    tables.BbsNames[i] = entries[k][0];
    tables.BbsNumbers[i] = entries[k][1];
    tables.OutdialPorts[i] = entries[k][2];
    tables.OutdialCities[i] = entries[k][3];
  }
  tables.EntryCount = 4;
  WriteDirectoryFile(tables);
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), Record("Alpha", 5550001, "ATLANTA", 100) +
                                          Record("Gamma", 5550003, "CHICAGO", 300) +
                                          Record("", 5550004, "DALLAS", 400));
  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
  EXPECT_EQ(tables.EntryCount, 4);  // writing leaves the tables alone
  EXPECT_EQ(tables.BbsNames[2], "");
}

TEST_F(DirectoryWrite, EditorTextsAreWrittenAsNumbersAndReloadInLoadedForm) {
  DirectoryTables tables;
  const std::vector<std::vector<std::string>> entries = {
      {"Night Owl", "555 1234", "1234", "BOSTON"},
      {"Hyphen Board", "555-1234", "40000", "DENVER"},
      {"Low Board", "5551234", "-40000", "DALLAS"},
      {"Long Name That Goes On And On", "5551234", "12.5", "A CITY NAME LONGER THAN TWENTY-FIVE"},
  };
  for (size_t k = 0; k < entries.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    tables.BbsNames[i] = entries[k][0];
    tables.BbsNumbers[i] = entries[k][1];
    tables.OutdialPorts[i] = entries[k][2];
    tables.OutdialCities[i] = entries[k][3];
  }
  tables.EntryCount = 4;
  // A stale temporary file, longer than the new directory, is replaced.
  WriteFile("KESTRAVO.TMP", std::string(1000, 'x'));
  WriteDirectoryFile(tables);
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"),
            Record("Night Owl", 5551234, "BOSTON", 1234) +
                Record("Hyphen Board", 555, "DENVER", 32767) +
                Record("Low Board", 5551234, "DALLAS", -32768) +
                Record("Long Name That Goes On An", 5551234, "A CITY NAME LONGER THAN T", 12));
  EXPECT_EQ(tables.OutdialPorts[1], "1234");  // the editor's form stays until a load

  LoadDirectory(tables);
  EXPECT_EQ(tables.OutdialPorts[1], " 1234");
  EXPECT_EQ(tables.BbsNumbers[1], " 5551234");
  EXPECT_EQ(tables.BbsNumbers[2], " 555");
  EXPECT_EQ(tables.DisplayLines[1], Pad("Night Owl") + " " + Pad("BOSTON") + "  1234");
}

TEST_F(DirectoryWrite, FileIsReadableByOthers) {
  DirectoryTables tables;
  ::umask(022);
  WriteDirectoryFile(tables);
  struct stat st {};
  ASSERT_EQ(::stat("KESTRAVO.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_size, 0);
}

// The save writes KESTRAVO.TMP afresh: a link planted under that name is
// removed, and the file it points to is never written.
TEST_F(DirectoryWrite, PlantedTemporaryLinkIsNotFollowed) {
  WriteFile("elsewhere", "someone else's file");
  ASSERT_EQ(::symlink("elsewhere", "KESTRAVO.TMP"), 0);
  DirectoryTables tables;
  tables.BbsNames[1] = Pad("Night Owl");
  tables.EntryCount = 1;
  WriteDirectoryFile(tables);

  EXPECT_EQ(ReadFile("elsewhere"), "someone else's file");
  struct stat st {};
  ASSERT_EQ(::lstat("KESTRAVO.DAT", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), Record("Night Owl", 0, "", 0));
  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
}

TEST_F(DirectoryWrite, NewFileKeepsTheOldFilesPermissions) {
  for (const mode_t mode : {0600u, 0640u, 0444u}) {
    SCOPED_TRACE(mode);
    WriteFile("KESTRAVO.DAT", Record("Old Board", 5550000, "OLDTOWN", 1));
    ASSERT_EQ(::chmod("KESTRAVO.DAT", mode), 0);
    DirectoryTables tables;
    WriteDirectoryFile(tables);
    struct stat st {};
    ASSERT_EQ(::stat("KESTRAVO.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_size, 0);
  }
}

// A directory kept elsewhere and linked in: its file is replaced, atomically
// beside itself, and the link stays a link.
TEST_F(DirectoryWrite, LinkedFileIsReplacedWhereItLivesAndTheLinkStays) {
  ASSERT_EQ(::mkdir("kept", 0755), 0);
  WriteFile("kept/boards.dat", Record("Old Board", 5550000, "OLDTOWN", 1));
  ASSERT_EQ(::symlink("kept/boards.dat", "KESTRAVO.DAT"), 0);
  DirectoryTables tables;
  tables.BbsNames[1] = Pad("Night Owl");
  tables.EntryCount = 1;
  WriteDirectoryFile(tables);

  struct stat st {};
  ASSERT_EQ(::lstat("KESTRAVO.DAT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile("kept/boards.dat"), Record("Night Owl", 0, "", 0));
  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
  EXPECT_FALSE(Exists("kept/KESTRAVO.TMP"));
}

// Root saving a user's directory gives the new file back to the user.
TEST_F(DirectoryWrite, SaveAsRootKeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  WriteFile("KESTRAVO.DAT", Record("Old Board", 5550000, "OLDTOWN", 1));
  ASSERT_EQ(::chown("KESTRAVO.DAT", 4321, 4322), 0);
  DirectoryTables tables;
  WriteDirectoryFile(tables);
  struct stat st {};
  ASSERT_EQ(::stat("KESTRAVO.DAT", &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

// ---------------------------------------------------------------- failures

// Failures that stop a save even for root, who may write anywhere: a write
// to /dev/full, a temporary name taken by a directory, a directory in the
// way of the rename.
class DirectoryFailures : public DirectoryFixture {
 protected:
  void SetUp() override {
    DirectoryFixture::SetUp();
    // The statement runs in a forked child sharing this directory, so the
    // files it leaves can be checked here.
    GTEST_FLAG_SET(death_test_style, "fast");
  }
};

TEST_F(DirectoryFailures, FailedSaveLeavesTheOldFileAndRemovesTheTemporaryOne) {
  const std::string oldFile =
      Record("Old Board", 5550000, "OLDTOWN", 1) + Record("Other Board", 5550001, "OLDTOWN", 2);
  WriteFile("KESTRAVO.DAT", oldFile);
  DirectoryTables tables;
  tables.BbsNames[1] = Pad("New Board");
  tables.BbsNames[2] = Pad("Newer Board");
  tables.EntryCount = 2;

  // A disk that takes no more than 100 bytes of a file (room enough for the
  // message): the write of two 60-byte records fails half done.
  const auto saveOnASmallDisk = [&tables] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &small);
    WriteDirectoryFile(tables);
  };
  EXPECT_EXIT(saveOnASmallDisk(), ::testing::ExitedWithCode(1),
              "Cannot write KESTRAVO.TMP: File too large");

  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), oldFile);
  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
}

TEST_F(DirectoryFailures, LinkToNowhereIsAnErrorNotANewFile) {
  ASSERT_EQ(::symlink("gone/boards.dat", "KESTRAVO.DAT"), 0);
  DirectoryTables tables;
  EXPECT_EXIT(WriteDirectoryFile(tables), ::testing::ExitedWithCode(1),
              "Cannot save KESTRAVO.DAT: the link cannot be followed: No such file or directory");
  struct stat st {};
  ASSERT_EQ(::lstat("KESTRAVO.DAT", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
}

TEST_F(DirectoryFailures, TemporaryNameTakenByADirectory) {
  const std::string oldFile = Record("Old Board", 5550000, "OLDTOWN", 1);
  WriteFile("KESTRAVO.DAT", oldFile);
  ASSERT_EQ(::mkdir("KESTRAVO.TMP", 0755), 0);
  DirectoryTables tables;
  tables.BbsNames[1] = "New Board";
  tables.EntryCount = 1;

  EXPECT_EXIT(WriteDirectoryFile(tables), ::testing::ExitedWithCode(1),
              "Cannot create KESTRAVO.TMP: Is a directory");

  EXPECT_EQ(ReadFile("KESTRAVO.DAT"), oldFile);
}

TEST_F(DirectoryFailures, RenameOntoADirectoryFails) {
  ASSERT_EQ(::mkdir("KESTRAVO.DAT", 0755), 0);
  DirectoryTables tables;
  tables.BbsNames[1] = "New Board";
  tables.EntryCount = 1;

  EXPECT_EXIT(WriteDirectoryFile(tables), ::testing::ExitedWithCode(1),
              "Cannot replace KESTRAVO.DAT: Is a directory");

  EXPECT_FALSE(Exists("KESTRAVO.TMP"));
  EXPECT_TRUE(std::filesystem::is_directory("KESTRAVO.DAT"));
}

// Not read at all, and not replaced: a FIFO without a writer would hold the
// load up for ever.
TEST_F(DirectoryFailures, LoadOfSomethingThatIsNoFileEndsTheProgramNamingIt) {
  struct Case {
    const char* kind;
    bool fifo;
  };
  for (const Case& c : {Case{"a directory", false}, Case{"a FIFO", true}}) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all("KESTRAVO.DAT");
    ASSERT_EQ(c.fifo ? ::mkfifo("KESTRAVO.DAT", 0644) : ::mkdir("KESTRAVO.DAT", 0755), 0);
    DirectoryTables tables;
    EXPECT_EXIT(LoadDirectory(tables), ::testing::ExitedWithCode(1),
                std::string("KESTRAVO.DAT is ") + c.kind +
                    ", not a regular file. Remove it or move it away, then start Kestravo again.");
    EXPECT_EQ(std::filesystem::is_fifo("KESTRAVO.DAT"), c.fifo);
  }
}

TEST_F(DirectoryFailures, FileFarTooLargeIsNotReadIn) {
  // 100 GB of nothing (a sparse file): refused before any of it is read.
  const off_t length = off_t{100} * 1000 * 1000 * 1000;
  {
    const int fd = ::open("KESTRAVO.DAT", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
  }
  DirectoryTables tables;
  EXPECT_EXIT(LoadDirectory(tables), ::testing::ExitedWithCode(1),
              "Cannot read KESTRAVO.DAT: File too large");
  struct stat st {};
  ASSERT_EQ(::stat("KESTRAVO.DAT", &st), 0);
  EXPECT_EQ(st.st_size, length);
}

}  // namespace
}  // namespace kestravo
