/*
 * One helper paints a message, waits for a key and names the dial menu as the next screen; an
 * entry point supplies only the wording.
 */
#include "screens/placeholders.h"

#include <string>

#include "screens/key_help.h"

namespace kestravo {
namespace {

// `what` opens the sentence on the screen, so it comes capitalised.
Screen NotYet(Program& program, const std::string& what) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(15, 0);
  screen.Locate(10, 22);
  screen.Print(what + " is not available yet.");
  screen.Locate(12, 22);
  screen.Print("Press any key to go back to the menu.");
  program.tui.WaitKey();
  ShowKeyHelp(program);
  return Screen::DialMenu;
}

}  // namespace

Screen NetworkServicesPlaceholder(Program& program) {
  return NotYet(program, "The network services menu");
}

}  // namespace kestravo
