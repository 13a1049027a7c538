/*
 * Prints messages fitted to the terminal's width; both fatal calls end in one path that exits with
 * status 1.
 */
#include "base/fatal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_guard.h"
#include "base/pc_text.h"

namespace kestravo {

void PrintMessage(std::FILE* out, const std::string& text) {
  const int fd = fileno(out);
  winsize size{};
  // A pipe, a file or a terminal reporting zero columns gets the text unwrapped.
  const bool terminal = isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
  const std::string shown = terminal ? WrapWords(text, size.ws_col) : text;
  // What was printed before stays before it, whichever stream it went to.
  std::fflush(stdout);
  std::fprintf(out, "%s\n", shown.c_str());
  std::fflush(out);
}

void Fatal(const std::string& message) {
  RunExitRestores();
  PrintMessage(stderr, message);
  // Runs the restores still registered a second time, through the atexit hook.
  std::exit(1);
}

void FatalErrno(const std::string& message, int errnoValue) {
  Fatal(message + ": " + std::strerror(errnoValue));
}

}  // namespace kestravo
