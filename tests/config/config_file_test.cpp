/*
 * Pins down how the configuration file is read, checked and replaced, byte for byte. The tests put
 * raw bytes under the configuration name in a fresh directory, call the reader or the writer, and
 * compare the fields, the login prefix, the file's bytes and its permission bits. The reader
 * changes its two arguments in place, so most read tests start from values of an earlier reading
 * to show which ones a short or refused file leaves alone. Where the program must end, the call
 * runs in a child process, and the parent then looks at the files the child left behind.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

// Each test runs in a directory of its own, made the current one.
class ConfigFileTest : public test::InTempDir {
 protected:
  // The helper is called by its qualified name because a plain WriteFile in here would find this
  // member and call itself without end.
  static void WriteFile(const std::string& name, const std::string& bytes) {
    test::WriteFile(name, bytes);
  }
  static std::string ReadFile(const std::string& name) { return test::ReadFile(name); }
  // Gives the permission bits with the set-id and sticky bits, so a match with 0600 also shows
  // those are clear. stat follows a link, so a linked name gives its target's mode. The failure
  // value 0xFFFF has bits outside the 07777 mask and can never equal a real mode.
  static unsigned Mode(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
  }
};

// The arguments follow the order of the file's seven lines. All are strings, so two swapped ones
// still compile.
ConfigValues Values(std::string port, std::string baud, std::string user, std::string password,
                    std::string code, std::string galaxyUser, std::string galaxyPassword) {
  return ConfigValues{port, baud, user, password, code, galaxyUser, galaxyPassword};
}

// Flattens the values into a vector, which googletest compares and prints element by element. A
// field left out here goes unchecked by every test that compares through it.
std::vector<std::string> Fields(const ConfigValues& v) {
  return {v.ComPort,     v.BaudRate,   v.StarlinkUser,  v.StarlinkPassword,
          v.ControlCode, v.GalaxyUser, v.GalaxyPassword};
}

// What an earlier reading in the same run left behind.
const ConfigValues kEarlier = Values("COM2:", "9600", "olduser", "oldpass", "V", "oldg", "oldgp");
// The prefix that goes with the earlier code V: the letter is 0x56, and its low five bits give
// 0x16.
const std::string kEarlierPrefix = "\x16";

// A refused file still has expected values, because the reader stores fields as it goes and what
// it took before the refusal stays.
struct ReadCase {
  const char* name;
  std::string file;
  bool accepted;
  ConfigValues expected;
  std::string expectedPrefix;
  // Comes last so that a case can leave it out; only the program-start case gives its own, blank
  // one.
  ConfigValues before = kEarlier;
};

TEST_F(ConfigFileTest, ConfigFileReadAcceptsAndRefusesAsTheRulesSay) {
  const std::string rest = "2400\r\nuser\r\npass\r\n";
  const std::string lines7 = "COM1\r\n2400\r\nuser\r\npass\r\nx\r\ngu\r\ngp\r\n";
  const std::vector<ReadCase> cases = {
      {"lower-case port between blanks", "  com1  \r\n" + rest, true,
       Values("COM1:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"port with colon", "COM1:\r\n" + rest, true,
       Values("COM1:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"COM2 without colon", "COM2\r\n" + rest, true,
       Values("COM2:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"com2: lower case", "com2:\r\n" + rest, true,
       Values("COM2:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"COM3 refused", " com3 \r\n" + rest, false,
       Values("COM3", "9600", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"COM blank 1 refused", "COM 1\r\n" + rest, false,
       Values("COM 1", "9600", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"empty port line refused", "\r\n" + rest, false,
       Values("", "9600", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"speed with trailing blanks", "COM1\r\n2400  \r\nuser\r\npass\r\n", true,
       Values("COM1:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"speed with leading blanks", "COM1\r\n  300\r\nuser\r\npass\r\n", true,
       Values("COM1:", "300", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"19200 refused", "COM1\r\n19200\r\nuser\r\npass\r\n", false,
       Values("COM1:", "19200", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"speed followed by a word", "COM1\r\n2400 baud\r\nuser\r\npass\r\n", false,
       Values("COM1:", "2400 baud", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"speed with a decimal point", "COM1\r\n1200.0\r\nuser\r\npass\r\n", false,
       Values("COM1:", "1200.0", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"four lines at program start", "COM1\r\n4800\r\nuser\r\npass\r\n", true,
       Values("COM1:", "4800", "user", "pass", "", "", ""), "", ConfigValues{}},
      {"seven lines, code upper-cased", lines7, true,
       Values("COM1:", "2400", "user", "pass", "X", "gu", "gp"), "\x18\x12"},
      {"eighth line ignored", lines7 + "COM2\r\n", true,
       Values("COM1:", "2400", "user", "pass", "X", "gu", "gp"), "\x18\x12"},
      {"lines 3 to 7 kept as written",
       "COM1\r\n1200\r\n user  \r\n PaSs \r\n iv\r\n G u \r\nGp \r\n", true,
       Values("COM1:", "1200", " user  ", " PaSs ", " IV", " G u ", "Gp "), ""},
      {"line 5 in lower case", "COM1\r\n1200\r\nu\r\np\r\niv\r\n", true,
       Values("COM1:", "1200", "u", "p", "IV", "oldg", "oldgp"), "\x09\x16"},
      {"empty line 5 clears the code", "COM1\r\n1200\r\nu\r\np\r\n\r\n", true,
       Values("COM1:", "1200", "u", "p", "", "oldg", "oldgp"), ""},
      {"line feeds alone", "COM1\n2400\nuser\npass\nx\ngu\ngp\n", true,
       Values("COM1:", "2400", "user", "pass", "X", "gu", "gp"), "\x18\x12"},
      {"end-of-file character ends the file",
       "COM1\r\n2400\r\nuser\r\npass\r\n\x1aX\r\ngu\r\ngp\r\n", true,
       Values("COM1:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"end-of-file character inside a line", "COM1\r\n2400\r\nuser\r\npa\x1ass\r\n", true,
       Values("COM1:", "2400", "user", "pa", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"last line without a line end", "COM1\r\n2400\r\nuser\r\npass\r\nI", true,
       Values("COM1:", "2400", "user", "pass", "I", "oldg", "oldgp"), "\x09"},
      {"carriage return ending the file", "COM1\r\n2400\r\nuser\r\npass\r", true,
       Values("COM1:", "2400", "user", "pass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"carriage return inside a line is text", "COM1\r\n2400\r\nuser\r\npa\rss\r\n", true,
       Values("COM1:", "2400", "user", "pa\rss", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"three lines keep what was read", "COM2\r\n1200\r\nuser\r\n", false,
       Values("COM2:", "1200", "user", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"end-of-file character before line 4", "COM2\r\n1200\r\nuser\r\n\x1apass\r\n", false,
       Values("COM2:", "1200", "user", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"port line only", "COM1", false,
       Values("COM1:", "9600", "olduser", "oldpass", "V", "oldg", "oldgp"), kEarlierPrefix},
      {"empty file", "", false, kEarlier, kEarlierPrefix},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(kConfigFileName, c.file);
    ConfigValues values = c.before;
    // The prefix must start out matching the code: a four-line file leaves both alone, so the
    // program-start case expects the empty prefix it began with.
    std::string prefix = c.before.ControlCode.empty() ? "" : kEarlierPrefix;
    EXPECT_EQ(ReadConfiguration(values, prefix), c.accepted);
    EXPECT_EQ(Fields(values), Fields(c.expected));
    EXPECT_EQ(prefix, c.expectedPrefix);
  }
}

// Two real readings in a row, the second with four lines: the first four fields change, while the
// code, its prefix and the last two fields survive from the first file.
TEST_F(ConfigFileTest, ConfigFileReadKeepsEarlierValuesWhenLinesAreAbsent) {
  ConfigValues values;
  std::string prefix;
  WriteFile(kConfigFileName, "COM1\r\n2400\r\nuser\r\npass\r\nvi\r\ngu\r\ngp\r\n");
  ASSERT_TRUE(ReadConfiguration(values, prefix));
  WriteFile(kConfigFileName, "COM2\r\n9600\r\nother\r\nsecret\r\n");
  ASSERT_TRUE(ReadConfiguration(values, prefix));
  EXPECT_EQ(Fields(values), Fields(Values("COM2:", "9600", "other", "secret", "VI", "gu", "gp")));
  EXPECT_EQ(prefix, "\x09\x16");
}

// A missing file is an ordinary false that touches neither argument, unlike a FIFO or a directory
// under the name, which ends the program.
TEST_F(ConfigFileTest, ConfigFileReadGivesFalseWithoutAFile) {
  ConfigValues values = kEarlier;
  std::string prefix = kEarlierPrefix;
  EXPECT_FALSE(ReadConfiguration(values, prefix));
  EXPECT_EQ(Fields(values), Fields(kEarlier));
  EXPECT_EQ(prefix, kEarlierPrefix);
}

// Case does not matter but blanks do, so " X" gives nothing. IV and VI give the same two bytes in
// the same order, and a pair such as XV or II gives none.
TEST(ConfigFileLoginPrefix, ControlCodeChoosesThePrefix) {
  const struct {
    const char* code;
    std::string prefix;
  } cases[] = {
      {"X", "\x18\x12"},  {"x", "\x18\x12"},  {"V", "\x16"},      {"I", "\x09"}, {"IV", "\x09\x16"},
      {"VI", "\x09\x16"}, {"iv", "\x09\x16"}, {"vI", "\x09\x16"}, {" X", ""},    {"X ", ""},
      {"N", ""},          {"", ""},           {"XV", ""},         {"II", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("code \"") + c.code + "\"");
    EXPECT_EQ(LoginPrefixFor(c.code), c.prefix);
  }
}

// The port has its colon and the code is in upper case, so reading this back changes nothing. The
// blanks in the third and fourth fields must survive both ways.
const ConfigValues kWritten = Values("COM1:", "2400", "jdoe ", "se cret", "X", "galaxy", "gpass");
const std::string kWrittenBytes = "COM1:\r\n2400\r\njdoe \r\nse cret\r\nX\r\ngalaxy\r\ngpass\r\n";

TEST_F(ConfigFileTest, ConfigFileWriteGivesSevenLinesForTheOwnerOnly) {
  WriteConfiguration(kWritten);
  EXPECT_EQ(ReadFile(kConfigFileName), kWrittenBytes);
  EXPECT_EQ(Mode(kConfigFileName), 0600u);
  EXPECT_FALSE(fs::exists(kConfigTempName));

  // Starts from blank values, so every field compared below must have come from the file.
  ConfigValues back;
  std::string prefix;
  ASSERT_TRUE(ReadConfiguration(back, prefix));
  EXPECT_EQ(Fields(back), Fields(kWritten));
  EXPECT_EQ(prefix, "\x18\x12");

  // Empty fields still take a line each, five bare line ends here. Lines are known by their
  // position alone, so dropping one would move a later field into its place.
  WriteConfiguration(Values("COM2:", "300", "", "", "", "", ""));
  EXPECT_EQ(ReadFile(kConfigFileName), "COM2:\r\n300\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(ConfigFileTest, ConfigFileWriteTightensAReadableFile) {
  WriteFile(kConfigFileName, "COM1\r\n2400\r\nuser\r\npass\r\n");
  // chmod is not subject to the umask, so the file surely starts out readable by others.
  ASSERT_EQ(::chmod(kConfigFileName, 0644), 0);
  ConfigValues values;
  std::string prefix;
  ASSERT_TRUE(ReadConfiguration(values, prefix));
  WriteConfiguration(kWritten);
  EXPECT_EQ(Mode(kConfigFileName), 0600u);
  EXPECT_EQ(ReadFile(kConfigFileName), kWrittenBytes);
}

TEST_F(ConfigFileTest, ConfigFileWriteKeepsOwnerAccessWhateverTheUmask) {
  // This umask strips every permission from a newly created file, so asking for 0600 at creation
  // would give 0000; the mode has to be set afterwards. The old mask is put back before the check
  // because it holds for the whole process.
  const mode_t old = ::umask(0777);
  WriteConfiguration(kWritten);
  ::umask(old);
  EXPECT_EQ(Mode(kConfigFileName), 0600u);
}

TEST_F(ConfigFileTest, ConfigFileWriteReplacesAStaleTemporaryFile) {
  // These 56 bytes outnumber the 47 written, so reusing the file without emptying it would leave a
  // tail of old text.
  WriteFile(kConfigTempName, "left by a crash, longer than what is written now........");
  ASSERT_EQ(::chmod(kConfigTempName, 0644), 0);
  WriteConfiguration(kWritten);
  EXPECT_EQ(ReadFile(kConfigFileName), kWrittenBytes);
  EXPECT_EQ(Mode(kConfigFileName), 0600u);
  EXPECT_FALSE(fs::exists(kConfigTempName));
}

// A configuration kept elsewhere and linked in: the file it names is
// replaced, still for its owner only, and the link stays; a link planted as
// the temporary name is removed, never written through.
TEST_F(ConfigFileTest, ConfigFileWriteReplacesALinksTargetAndNeverFollowsTheTemporaryName) {
  fs::create_directory("kept");
  WriteFile("kept/kestravo.cfg", "COM2\r\n1200\r\nold\r\nold\r\n");
  ASSERT_EQ(::chmod("kept/kestravo.cfg", 0644), 0);
  fs::create_symlink("kept/kestravo.cfg", kConfigFileName);
  WriteFile("elsewhere", "not ours");
  // A relative link counts from the directory that holds it, so this one names the file
  // "elsewhere" beside "kept". The temporary name is planted there because the new file is made
  // next to the link's target.
  fs::create_symlink("../elsewhere", std::string("kept/") + kConfigTempName);

  WriteConfiguration(kWritten);

  EXPECT_TRUE(fs::is_symlink(kConfigFileName));
  EXPECT_EQ(ReadFile("kept/kestravo.cfg"), kWrittenBytes);
  EXPECT_EQ(Mode("kept/kestravo.cfg"), 0600u);
  EXPECT_EQ(ReadFile("elsewhere"), "not ours");
  // symlink_status looks at the link itself; a plain exists would follow it and report on the
  // target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(std::string("kept/") + kConfigTempName)));
}

using ConfigFileDeathTest = ConfigFileTest;

// The write fails before the old file is touched. The DeathTest ending of the suite's name makes
// googletest run these tests ahead of the others.
TEST_F(ConfigFileDeathTest, ConfigFileWriteFailureLeavesTheOldFile) {
  const std::string old = "COM2\r\n1200\r\nold\r\nold\r\n";
  WriteFile(kConfigFileName, old);
  // A temporary name that cannot be cleared away: a directory with a file in it.
  fs::create_directory(kConfigTempName);
  WriteFile(std::string(kConfigTempName) + "/inside", "x");
  EXPECT_EXIT(WriteConfiguration(kWritten), ::testing::ExitedWithCode(1),
              "Cannot write KESTRAVO.CFG: ");
  EXPECT_EQ(ReadFile(kConfigFileName), old);
}

// What stands under the name is not a file the form may replace: the program
// ends, naming it, without blocking on a FIFO that has no writer.
TEST_F(ConfigFileDeathTest, ConfigFileReadEndsTheProgramForAFifoOrADirectory) {
  struct Case {
    const char* kind;
    bool fifo;
  };
  for (const Case& c : {Case{"a FIFO", true}, Case{"a directory", false}}) {
    SCOPED_TRACE(c.kind);
    // Clears what the turn before left, since the directory cannot be made while the FIFO holds
    // the name. On the first turn there is nothing to remove, which is no error.
    fs::remove_all(kConfigFileName);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(kConfigFileName, 0600), 0);
    } else {
      fs::create_directory(kConfigFileName);
    }
    ConfigValues values = kEarlier;
    std::string prefix;
    // The expected text is a regular expression searched for in what the child writes to standard
    // error.
    EXPECT_EXIT(ReadConfiguration(values, prefix), ::testing::ExitedWithCode(1),
                std::string("KESTRAVO.CFG is ") + c.kind +
                    ", not a regular file. Remove it or move it away, then start Kestravo again.");
    // In the first turn the FIFO must still be there: the program asks the user to remove it and
    // does not do so itself.
    EXPECT_EQ(fs::is_fifo(kConfigFileName), c.fifo);
  }
}

// Here the temporary file can be written and only the last step fails, so this covers the clearing
// up after a failed rename.
TEST_F(ConfigFileDeathTest, ConfigFileWriteFailedRenameRemovesTheTemporaryFile) {
  // rename cannot put a file over a directory that holds something.
  fs::create_directory(kConfigFileName);
  WriteFile(std::string(kConfigFileName) + "/inside", "kept");
  EXPECT_EXIT(WriteConfiguration(kWritten), ::testing::ExitedWithCode(1),
              "Cannot write KESTRAVO.CFG: ");
  EXPECT_FALSE(fs::exists(kConfigTempName));
  EXPECT_EQ(ReadFile(std::string(kConfigFileName) + "/inside"), "kept");
}

}  // namespace
}  // namespace kestravo
