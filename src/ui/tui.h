// The text user interface's shared pieces: the screen, the window kit on it,
// the keyboard (through the console) and the kit's status word.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "ui/text_screen.h"
#include "ui/window_kit.h"

namespace kestravo {

struct Tui {
  explicit Tui(Console& c) : console(c) {}
  Tui(const Tui&) = delete;
  Tui& operator=(const Tui&) = delete;

  TextScreen screen;
  WindowKit kit{screen};
  Console& console;
  // The kit's shared status word: the menu-file load error, the input
  // field's exit code.
  int16_t KitStatus = 0;

  // Shows the screen as it stands, then takes a key without waiting ("" when none).
  PcKey PollKey() {
    console.PresentWithScrolls(screen.Image(), screen.BellCount(), screen.Scrolls());
    return console.PollKey();
  }
  // Shows the screen as it stands, then waits for a key.
  PcKey WaitKey() {
    console.PresentWithScrolls(screen.Image(), screen.BellCount(), screen.Scrolls());
    return console.WaitKey();
  }
  bool InsertToggle() const { return console.InsertToggle(); }
};

}  // namespace kestravo
