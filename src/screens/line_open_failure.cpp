#include "screens/line_open_failure.h"

#include <string>

#include "base/fatal.h"

namespace kestravo {

[[gnu::cold]] void EndOnOpenFailure(Tui& tui, const Comm& comm, std::string_view headline) {
  const std::string text(headline);
  tui.screen.Print(text, true);
  tui.Show();
  // The screen goes with the terminal: the message is printed again where
  // it can be read, with what went wrong.
  Fatal(text + "\n" + DescribeOpenError(comm.LastOpenError()));
}

}  // namespace kestravo
