/*
 * Reads and writes whole files as raw bytes and gives a test a fresh directory to work in.
 * InTempDir moves the process into its directory before a test and back out before deleting it.
 * The working directory belongs to the whole process, so relative names in any thread resolve
 * there.
 */
#include "support/temp_dir.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kestravo::test {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened gives an empty string, as an empty file does.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

bool FileExists(const std::string& name) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a dangling link counts as existing.
  return ::lstat(name.c_str(), &st) == 0;
}

TempDir::TempDir(const std::string& tag) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / ("kestravo-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so the pattern now holds the real name.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void InTempDir::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  savedCwd_ = cwd;
  dir_.emplace();
  ASSERT_FALSE(dir_->Path().empty()) << "no temporary directory could be made";
  ASSERT_EQ(::chdir(dir_->Path().c_str()), 0);
}

void InTempDir::TearDown() {
  ASSERT_EQ(::chdir(savedCwd_.c_str()), 0);
  dir_.reset();
}

}  // namespace kestravo::test
