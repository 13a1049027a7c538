#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/fatal.h"
#include "platform/terminal.h"
#include "screens/program.h"
#include "screens/start_up.h"
#include "shell/dispatch.h"

namespace {

constexpr const char* kUsage =
    "Usage: kestravo            the maintenance facility: edit the directory and\n"
    "                           set the configuration\n"
    "       kestravo ANYTHING   the dial menu: mark boards and dial them through\n"
    "                           the Starlink network's outdial ports\n"
    "       kestravo -h | --help | --version\n"
    "\n"
    "Files, in the current directory: KESTRAVO.MNU (the look of the lists,\n"
    "required), KESTRAVO.DAT (the directory), KESTRAVO.CFG (the configuration,\n"
    "owner only), STARLINK.MNU (the network's services).\n"
    "\n"
    "Environment: KESTRAVO_COM1 and KESTRAVO_COM2 name the devices COM1: and\n"
    "COM2: stand for (default /dev/ttyS0 and /dev/ttyS1).\n"
    "\n"
    "The terminal must be at least 80 x 25. The manual: man kestravo.\n";

// The two words that, alone, only answer and touch nothing: not the
// terminal, the line or any file. Any other argument chooses the dialer.
bool AnswersAlone(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("kestravo " KESTRAVO_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswersAlone(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  kestravo::TerminalConsole console;
  auto program = std::make_unique<kestravo::Program>(console);
  program->commandTail = tail;

  // The menu file is loaded before the terminal is taken over, so that its
  // abort lines appear as plain output where the cursor stands.
  if (!kestravo::InitialiseProgram(*program)) return 1;

  std::string error;
  if (!console.Start(&error)) {
    // The kit's own message, then on standard error what the program adds
    // to it: why, and what to do.
    const size_t end = error.find('\n');
    std::printf("%s\n", error.substr(0, end).c_str());
    if (end != std::string::npos) kestravo::PrintMessage(stderr, error.substr(end + 1));
    return 1;
  }
  // Each step of a growing window is shown, then held for a moment.
  kestravo::Tui& tui = program->tui;
  tui.kit.SetAnimationStep([&console, &tui] {
    tui.Show();
    console.AnimationPause();
  });

  // As on the PC, the cursor shows only while the program reads a line or a field.
  tui.screen.ShowCursor(false);
  kestravo::RunScreens(kestravo::Screen::StartUp, *program);
  console.Restore();
  return 0;
}
