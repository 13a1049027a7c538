// The one way an unexpected failure ends the program: the terminal is put
// back first, then the message is printed where the user will see it.
#pragma once

#include <string>

namespace kestravo {

// Called before a fatal message is printed; the terminal registers its
// restore here. Only one hook is kept.
void SetFatalHook(void (*hook)());

[[noreturn]] void Fatal(const std::string& message);
// The message followed by ": " and strerror(errnoValue).
[[noreturn]] void FatalErrno(const std::string& message, int errnoValue);

}  // namespace kestravo
