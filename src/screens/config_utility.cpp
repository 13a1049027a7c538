#include "screens/config_utility.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/fatal.h"
#include "base/pc_text.h"
#include "config/config_file.h"
#include "screens/program.h"
#include "ui/form.h"
#include "ui/line_input.h"

namespace kestravo {
namespace {

// Code page 437's single horizontal line, which rules off the form's end.
constexpr char kSingleHorizontalLine = static_cast<char>(196);

constexpr const char* kDialerNeedsConfiguration =
    "The dialer needs a usable KESTRAVO.CFG, and the form was left without saving one.\n"
    "Run kestravo without arguments to set it up, or run kestravo dial again and fill in the "
    "form.";

// KESTRAVO.CFG is read line by line up to an end-of-file character, so a
// typed line feed (control-J) or control-Z would split the value or end the
// file there and shift or lose the values after it. They are dropped.
std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == kDosEndOfFile; });
  return text;
}

std::string Upper(const std::string& stored) {
  return UpperCase(stored);
}
std::string ListedSpeed(const std::string& stored) {
  const bool listed = stored == "300" || stored == "1200" || stored == "2400" || stored == "4800" ||
                      stored == "9600";
  return listed ? stored : std::string();
}
std::string ControlCodeOrN(const std::string& stored) {
  const std::string code = UpperCase(stored);
  return code.empty() ? std::string(1, 'N') : code;
}

std::string Trimmed(std::string typed) {
  return TrimBlanks(WithoutLineBreaks(std::move(typed)));
}
std::string UpperTrimmed(std::string typed) {
  return Trimmed(UpperCase(typed));
}

// A field of the form and the value it sets.
struct ConfigField {
  const char* prompt;
  int row;
  int width;
  bool masked;
  // The serial port's field opens over its value at once, so the form does
  // not draw that value first.
  bool drawnWithForm;
  std::string ConfigValues::*value;
  std::string (*start)(const std::string& stored);  // the edit text made from it
  std::string (*accept)(std::string typed);
};

constexpr std::array<ConfigField, 7> kFields = {{
    {"Enter COM Port (COM1: or COM2:)........ ", 4, 5, false, false, &ConfigValues::ComPort, Upper,
     UpperTrimmed},
    {"Enter BAUD Rate (9600 Max.)............ ", 6, 4, false, true, &ConfigValues::BaudRate,
     ListedSpeed, Trimmed},
    {"Enter Your Starlink Username........... ", 8, 10, false, true, &ConfigValues::StarlinkUser,
     Upper, UpperTrimmed},
    {"Enter Your Starlink Password........... ", 10, 10, true, true,
     &ConfigValues::StarlinkPassword, Upper, UpperTrimmed},
    {"Enter Control Code (X,I,V,IV,N)........ ", 12, 2, false, true, &ConfigValues::ControlCode,
     ControlCodeOrN, UpperTrimmed},
    {"Enter Your Galaxy Username............. ", 14, 15, false, true, &ConfigValues::GalaxyUser,
     Upper, UpperTrimmed},
    {"Enter Your Galaxy Password............. ", 16, 15, true, true, &ConfigValues::GalaxyPassword,
     Upper, UpperTrimmed},
}};

// The edit texts are a copy of the values, which change only when the user
// confirms.
ConfigValues EditTexts(const ConfigValues& config) {
  ConfigValues edits = config;
  for (const ConfigField& f : kFields) edits.*f.value = f.start(config.*f.value);
  return edits;
}

std::array<FormField, kFields.size()> FormFields(ConfigValues& edits) {
  std::array<FormField, kFields.size()> fields{};
  std::transform(kFields.begin(), kFields.end(), fields.begin(), [&edits](const ConfigField& f) {
    return FormField{f.prompt,          f.row,    f.width,        f.masked,
                     &(edits.*f.value), f.accept, f.drawnWithForm};
  });
  return fields;
}

// The prompts on the left, the fields from column 53.
FormLayout Layout(const ColorScheme& colors) {
  return {colors.WhiteOnRed, colors.WhiteOnBlack, 52, 2, 0, '\0'};
}

// The title line over what the previous screen left, then the form's window.
void OpenForm(Program& program, std::span<const FormField> fields) {
  Tui& tui = program.tui;
  const int16_t red = program.colors.WhiteOnRed;
  tui.screen.SetColor(kWhite, kBlue);
  tui.screen.Locate(2, 25);
  tui.screen.Print(" Kestravo Configuration Utility ", true);
  tui.screen.SetColor(kWhite, kRed);
  int16_t frame = 2;
  tui.kit.WINOPEN(3, 11, 19, 58, red, frame, 1, 1);
  DrawForm(tui, Layout(program.colors), fields);
  tui.kit.CWPRINT(16, 1, red, std::string(56, kSingleHorizontalLine));
  tui.kit.CWPRINT(17, 23, red, "ESC = Abort");
}

// Anything but N is yes, the empty answer too.
bool Confirmed(Program& program) {
  program.tui.kit.CWPRINT(17, 15, program.colors.WhiteOnBlack, "Is everything correct? [Y] ");
  program.tui.screen.Locate(20, 50);
  return UpperCase(ReadLineWithEcho(program.tui)) != "N";
}

Screen CloseForm(Program& program) {
  program.tui.screen.SetColor(kLightGray, kBlack);
  program.tui.kit.WINREMOVE();
  return program.ModeFlag == kDialerMode ? Screen::StartUp : Screen::MaintenanceList;
}

}  // namespace

Screen ConfigurationUtility(Program& program) {
  for (;;) {
    ConfigValues edits = EditTexts(program.config);
    const auto fields = FormFields(edits);
    OpenForm(program, fields);
    if (FillForm(program.tui, Layout(program.colors), fields, {kEscCode})) {
      const Screen next = CloseForm(program);
      // The dialer comes here only when KESTRAVO.CFG is missing or unusable;
      // going back to the start would bring the form back for ever.
      if (program.ModeFlag == kDialerMode) Fatal(kDialerNeedsConfiguration);
      return next;
    }
    if (!Confirmed(program)) {
      program.tui.kit.WINREMOVE();
      continue;
    }
    for (const ConfigField& f : kFields) program.config.*f.value = TrimBlanks(edits.*f.value);
    WriteConfiguration(program.config);
    return CloseForm(program);
  }
}

}  // namespace kestravo
