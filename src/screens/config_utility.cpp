#include "screens/config_utility.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/config_file.h"
#include "platform/fatal.h"
#include "platform/pc_text.h"
#include "ui/input_field.h"
#include "ui/line_input.h"

namespace kestravo {
namespace {

constexpr const char* kDialerNeedsConfiguration =
    "The dialer needs a usable KESTRAVO.CFG, and the form was left without saving one.\n"
    "Run kestravo without arguments to set it up, or run kestravo dial again and fill in the "
    "form.";

// The field's value starts at column 53; the window's right border stands in
// column 68, so a field never runs past column 67.
constexpr int kValueColumn = 53;
constexpr int kRoom = 67 - kValueColumn + 1;

// KESTRAVO.CFG is read line by line up to an end-of-file character, so a
// typed line feed (control-J) or control-Z would split the value or end the
// file there and shift or lose the values after it. They are dropped.
std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == 26; });
  return text;
}

std::string Masked(std::string text) {
  for (char& c : text)
    if (c != ' ') c = '*';
  return text;
}

struct Field {
  int row;
  const char* prompt;
  std::string* stored;
  int width;
  bool upper;
  bool masked;
  // The edit text; a value longer than the room on the form is shown cut,
  // and kept whole unless the user changes what is shown.
  std::string text;
  std::string whole;
};

bool IsSpeed(const std::string& s) {
  return s == "300" || s == "1200" || s == "2400" || s == "4800" || s == "9600";
}

}  // namespace

Screen ConfigurationUtility(Program& program) {
  Tui& tui = program.tui;
  TextScreen& screen = tui.screen;
  ConfigValues& config = program.config;
  const int16_t red = program.colors.WhiteOnRed;
  const Screen next = program.ModeFlag == kDialerMode ? Screen::StartUp : Screen::MaintenanceList;

  for (;;) {
    std::array<Field, 7> fields = {{
        {4, "Enter COM Port (COM1: or COM2:)........ ", &config.ComPort, 5, true, false, "", ""},
        {6, "Enter BAUD Rate (9600 Max.)............ ", &config.BaudRate, 4, false, false, "", ""},
        {8, "Enter Your Starlink Username........... ", &config.StarlinkUser, 10, true, false, "",
         ""},
        {10, "Enter Your Starlink Password........... ", &config.StarlinkPassword, 10, true, true,
         "", ""},
        {12, "Enter Control Code (X,I,V,IV,N)........ ", &config.ControlCode, 2, true, false, "",
         ""},
        {14, "Enter Your Galaxy Username............. ", &config.GalaxyUser, 15, true, false, "",
         ""},
        {16, "Enter Your Galaxy Password............. ", &config.GalaxyPassword, 15, true, true, "",
         ""},
    }};
    for (Field& f : fields) {
      std::string start = *f.stored;
      if (f.stored == &config.BaudRate) {
        if (!IsSpeed(start)) start.clear();
      } else {
        start = UpperCase(start);
      }
      if (f.stored == &config.ControlCode && start.empty()) start.assign(1, 'N');
      f.width = std::max(f.width, std::min(static_cast<int>(start.size()), kRoom));
      f.whole = start;
      f.text = start.substr(0, std::min(start.size(), static_cast<size_t>(f.width)));
      f.text.resize(f.width, ' ');
    }

    screen.SetColor(15, 1);
    screen.Locate(2, 25);
    screen.Print(" Kestravo Configuration Utility ", true);
    screen.SetColor(15, 4);

    int16_t frame = 2;
    tui.kit.WINOPEN(3, 11, 19, 58, red, frame, 1, 1);
    for (const Field& f : fields) {
      tui.kit.CWPRINT(f.row - 3, 2, red, f.prompt);
      if (f.stored != &config.ComPort)
        tui.kit.CWPRINT(f.row - 3, 42, red, f.masked ? Masked(f.text) : f.text);
    }
    tui.kit.CWPRINT(16, 1, red, std::string(56, static_cast<char>(196)));
    tui.kit.CWPRINT(17, 23, red, "ESC = Abort");

    for (Field& f : fields) {
      int16_t row = static_cast<int16_t>(f.row);
      int16_t col = 52;
      std::string prompt;
      std::string value = f.text;
      int16_t edited = 0;
      int16_t attr = program.colors.WhiteOnBlack;
      int16_t fieldFrame = 0;
      int16_t shadow = 0;
      int16_t style = 1;
      int16_t masked = f.masked ? 1 : 0;
      const int16_t code =
          QUERY(tui, row, col, prompt, value, edited, attr, fieldFrame, shadow, style, masked);
      if (code == kEscCode) {
        screen.SetColor(7, 0);
        tui.kit.WINREMOVE();
        // The dialer comes here only when KESTRAVO.CFG is missing or
        // unusable; going back to the start would bring the form back for
        // ever.
        if (program.ModeFlag == kDialerMode) Fatal(kDialerNeedsConfiguration);
        return next;
      }
      const std::string shown = value;
      if (f.whole.size() > f.text.size() && shown == f.text) value = f.whole;
      if (f.upper) value = UpperCase(value);
      f.text = TrimBlanks(WithoutLineBreaks(value));
      std::string display = f.text.substr(0, std::min(f.text.size(), static_cast<size_t>(f.width)));
      display.resize(f.width, ' ');
      tui.kit.CWPRINT(f.row - 3, 42, red, f.masked ? Masked(display) : display);
    }

    tui.kit.CWPRINT(17, 15, program.colors.WhiteOnBlack, "Is everything correct? [Y] ");
    screen.Locate(20, 50);
    const std::string answer = UpperCase(ReadLineWithEcho(tui));
    if (answer == "N") {
      tui.kit.WINREMOVE();
      continue;
    }

    for (Field& f : fields) *f.stored = TrimBlanks(f.text);
    WriteConfiguration(config);
    screen.SetColor(7, 0);
    tui.kit.WINREMOVE();
    return next;
  }
}

}  // namespace kestravo
