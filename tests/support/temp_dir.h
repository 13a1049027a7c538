// A fixture for tests that work with the program's files: each test runs in
// a fresh empty directory of its own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kestravo::test {

std::string ReadFile(const std::string& name);
void WriteFile(const std::string& name, const std::string& bytes);
bool FileExists(const std::string& name);

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Dir() const { return dir_; }

 private:
  std::string savedCwd_;
  std::string dir_;
};

}  // namespace kestravo::test
