// Temporary directories for the tests, made one way: a fresh empty directory
// beneath the system's temporary directory (TMPDIR), removed with all it
// holds when its owner is done. InTempDir is the fixture for tests that work
// with the program's files: each test runs in a directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>

namespace kestravo::test {

std::string ReadFile(const std::string& name);
void WriteFile(const std::string& name, const std::string& bytes);
bool FileExists(const std::string& name);

// A file's bytes and what a rewrite would change: its inode (a replace by
// rename), its modification time and its mode.
struct FileStamp {
  std::string bytes;
  ino_t inode = 0;
  long long mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  mode_t mode = 0;
  bool operator==(const FileStamp&) const = default;
};

// How a failed comparison shows a stamp: the length and start of the bytes
// rather than the structure's raw memory.
inline void PrintTo(const FileStamp& stamp, std::ostream* out) {
  *out << stamp.bytes.size() << " bytes \"" << stamp.bytes.substr(0, 40)
       << (stamp.bytes.size() > 40 ? "...\"" : "\"") << ", inode " << stamp.inode << ", mtime "
       << stamp.mtimeSeconds << "." << stamp.mtimeNanoseconds << ", mode 0" << std::oct
       << stamp.mode << std::dec;
}

inline FileStamp Stamp(const std::string& name) {
  FileStamp stamp;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return stamp;
  stamp.bytes = ReadFile(name);
  stamp.inode = st.st_ino;
  stamp.mtimeSeconds = st.st_mtim.tv_sec;
  stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
  stamp.mode = st.st_mode & 07777;
  return stamp;
}

inline mode_t ModeOf(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A directory of its own, "kestravo-TAG-" and six characters, removed with
// everything in it when the TempDir goes. Path() is empty when none could
// be made.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Dir() const { return dir_->Path(); }

 private:
  std::string savedCwd_;
  std::optional<TempDir> dir_;
};

}  // namespace kestravo::test
