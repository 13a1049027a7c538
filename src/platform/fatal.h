// The one way an unexpected failure ends the program: the terminal is put
// back first (and every other device the program holds, platform/exit_guard),
// then the message is printed where the user will see it.
#pragma once

#include <string>

namespace kestravo {

[[noreturn]] void Fatal(const std::string& message);
// The message followed by ": " and strerror(errnoValue).
[[noreturn]] void FatalErrno(const std::string& message, int errnoValue);

}  // namespace kestravo
