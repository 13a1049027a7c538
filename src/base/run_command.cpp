#include "base/run_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestravo {
namespace {

constexpr char kShell[] = "/bin/sh";

bool Executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool ProgramFound(const std::string& program) {
  if (program.find('/') != std::string::npos) return Executable(program);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return true;
  std::string_view rest(path);
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry is the current folder.
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    if (Executable(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

void SetVariable(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetVariable(const std::string& name) {
  unsetenv(name.c_str());
}

int RunInPlace(const std::string& script, const std::function<void()>& lastStep) {
  std::fflush(nullptr);
  char* const arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                             const_cast<char*>(script.c_str()), const_cast<char*>("kestravo"),
                             nullptr};
  if (lastStep) lastStep();
  execv(kShell, arguments);
  return errno;
}

}  // namespace kestravo
