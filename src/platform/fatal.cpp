#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestravo {
namespace {
void (*fatalHook)() = nullptr;
}

void SetFatalHook(void (*hook)()) { fatalHook = hook; }

void Fatal(const std::string& message) {
  if (fatalHook != nullptr) fatalHook();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

void FatalErrno(const std::string& message, int errnoValue) {
  Fatal(message + ": " + std::strerror(errnoValue));
}

}  // namespace kestravo
