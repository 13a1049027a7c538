/*
 * Sends each failed property through one replaceable handler, hands out fuzzer bytes from the
 * front, and moves file-using targets in and out of one shared scratch directory. An InWorkDir
 * must be alive and entered before PutFile or GetFile is given a relative name, since both resolve
 * it against the current directory. A handler that returns lets the calling check go on.
 */
#include "fuzz_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestravo::fuzz {
namespace {

namespace fs = std::filesystem;

void PrintAndAbort(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

// Never null: SetFailureHandler turns null back into PrintAndAbort, so Fail calls it untested.
FailureHandler failureHandler = PrintAndAbort;

// The private directory, made once and removed when the process ends.
class WorkDir {
 public:
  WorkDir() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    // A name nobody else holds: create_directory fails on one that exists.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Processes that draw the same stamp part here: the second finds "-0" taken and tries "-1". If
    // all 100 fail, path_ stays empty, which InWorkDir reads as no directory.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate =
          base / ("kestravo-fuzz-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (fs::create_directory(candidate, error)) {
        path_ = candidate;
        return;
      }
    }
  }
  ~WorkDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& WorkDirPath() {
  static const WorkDir dir;
  return dir.Path();
}

}  // namespace

void SetFailureHandler(FailureHandler handler) {
  failureHandler = handler != nullptr ? handler : PrintAndAbort;
}

void Fail(const char* file, int line, const char* condition, const std::string& detail) {
  failureHandler(std::string(file) + ":" + std::to_string(line) + ": " + condition +
                 " does not hold: " + detail);
}

uint8_t FuzzInput::Byte() {
  if (rest_.empty()) return 0;
  const auto byte = static_cast<uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return byte;
}

std::string_view FuzzInput::Take(size_t n) {
  const std::string_view taken = rest_.substr(0, n);
  // substr clamps n to what is left, but remove_prefix does not, so the size taken is used:
  // Take(15) with 4 bytes left removes 4.
  rest_.remove_prefix(taken.size());
  return taken;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A space falls outside the range and shows as <20>, so blanks in padded fields can be
    // counted.
    if (byte >= 0x21 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", byte);
      out += hex;
    }
  }
  return out;
}

bool PutFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still reaches good().
  out.close();
  return out.good();
}

std::string GetFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

InWorkDir::InWorkDir() {
  const fs::path& dir = WorkDirPath();
  if (dir.empty()) return;
  std::error_code error;
  previous_ = fs::current_path(error).string();
  if (error) return;
  fs::current_path(dir, error);
  entered_ = !error;
}

InWorkDir::~InWorkDir() {
  if (!entered_) return;
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace kestravo::fuzz
