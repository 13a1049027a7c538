// What every fuzz target shares: a failed property reported one way for
// libFuzzer and another for the corpus replay, the input read as typed
// values, bytes made readable, and the private directory that the targets
// reading the program's files work in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo::fuzz {

// What a failed property does. By default it prints the message and aborts,
// so that libFuzzer keeps the input as a crash; the corpus replay records a
// test failure instead and goes on.
using FailureHandler = void (*)(const std::string& message);
void SetFailureHandler(FailureHandler handler);
void Fail(const char* file, int line, const char* condition, const std::string& detail);

// True when the condition holds; otherwise reports it with the detail, which
// is only worked out then, and gives false so that the caller can stop.
#define KESTRAVO_CHECK(condition, detail) \
  ((condition) ? true : (::kestravo::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)), false))

// The fuzzer's bytes, taken from the front as the target needs them. Past
// the end every byte is 0 and every text empty.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool Empty() const { return rest_.empty(); }
  uint8_t Byte();
  // Up to n bytes.
  std::string_view Take(size_t n);

 private:
  std::string_view rest_;
};

// Bytes as printable text: ASCII graphics as they are, the rest as <hex>.
std::string Printable(std::string_view bytes);

// Writes a file whole in the current directory; false when it cannot.
bool PutFile(const std::string& name, std::string_view bytes);
// A file's bytes, empty when it cannot be read.
std::string GetFile(const std::string& name);

// The current directory is, for the life of this object, a private one made
// on first use beneath the system's temporary directory (TMPDIR) and removed
// when the process ends; the directory that was current before comes back
// when the object goes. False from Entered() when the directory could not be
// made or entered.
class InWorkDir {
 public:
  InWorkDir();
  ~InWorkDir();
  InWorkDir(const InWorkDir&) = delete;
  InWorkDir& operator=(const InWorkDir&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::string previous_;
  bool entered_ = false;
};

}  // namespace kestravo::fuzz
