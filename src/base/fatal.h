// The one way an unexpected failure ends the program: the terminal is put
// back first (and every other device the program holds, base/exit_guard),
// then the message is printed where the user will see it.
#pragma once

#include <cstdio>
#include <string>

namespace kestravo {

[[noreturn]] void Fatal(const std::string& message);
// Prints the text and a line end on `out` (stdout or stderr). When that is a
// terminal, each line is broken between words to fit its width, so that the
// terminal does not cut a word in two; the text is taken to start at the
// first column, as it does after a command typed at a shell.
void PrintMessage(std::FILE* out, const std::string& text);
// The message followed by ": " and strerror(errnoValue).
[[noreturn]] void FatalErrno(const std::string& message, int errnoValue);

}  // namespace kestravo
