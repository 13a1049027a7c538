// An environment variable as one test wants it (KESTRAVO_COM1 naming a
// pseudo-terminal, say), put back as the test found it, or removed again
// when it was not set, however the test ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kestravo::test {

class ScopedVariable {
 public:
  // Notes the variable as it stands and leaves it so.
  explicit ScopedVariable(std::string name) : name_(std::move(name)) {
    if (const char* value = std::getenv(name_.c_str())) found_ = value;
  }
  // Notes it, then sets it to `value`.
  ScopedVariable(std::string name, const std::string& value) : ScopedVariable(std::move(name)) {
    Set(value);
  }
  ~ScopedVariable() {
    if (found_) {
      setenv(name_.c_str(), found_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }
  void Unset() const { unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> found_;
};

}  // namespace kestravo::test
