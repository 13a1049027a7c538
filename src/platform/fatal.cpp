/*
 * FatalErrno adds the error text and hands over to Fatal, which runs the exit restores, prints to
 * stderr and exits with status 1.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit_guard.h"

namespace kestravo {

void Fatal(const std::string& message) {
  RunExitRestores();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

void FatalErrno(const std::string& message, int errnoValue) {
  Fatal(message + ": " + std::strerror(errnoValue));
}

}  // namespace kestravo
