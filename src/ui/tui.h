// The text user interface's shared pieces: the screen, the window kit on it,
// the keyboard (through the console) and the kit's status word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/console.h"
#include "ui/text_screen.h"
#include "ui/window_kit.h"

namespace kestravo {

struct Tui {
  // A long wait of the line (a connection, a server's answers) is told at
  // the cursor, on a line of its own, and shown at once.
  explicit Tui(Console& c) : console(c) {
    console.SetWaitTeller([this](std::string_view waitingFor) {
      if (screen.CursorCol() != 1) screen.Print("", true);
      screen.Print(waitingFor, true);
      Show();
    });
  }
  ~Tui() { console.SetWaitTeller({}); }
  Tui(const Tui&) = delete;
  Tui& operator=(const Tui&) = delete;

  TextScreen screen;
  WindowKit kit{screen};
  Console& console;
  // The kit's shared status word: the menu-file load error, the input
  // field's exit code.
  int16_t KitStatus = 0;

  // Brings the display up to date with the screen as it stands.
  void Show() { console.PresentWithScrolls(screen.Image(), screen.BellCount(), screen.Scrolls()); }
  // Shows the screen, then takes a key without waiting ("" when none).
  PcKey PollKey() {
    Show();
    return console.PollKey();
  }
  // Shows the screen, then waits for a key.
  PcKey WaitKey() {
    Show();
    return console.WaitKey();
  }
  bool InsertToggle() const { return console.InsertToggle(); }
};

}  // namespace kestravo
