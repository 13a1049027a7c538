#include "screens/entry_editor.h"

#include <algorithm>
#include <string>

#include "directory/sorting.h"
#include "platform/pc_text.h"
#include "screens/key_help.h"
#include "ui/input_field.h"

namespace kestravo {
namespace {

constexpr int kNameWidth = 25;
constexpr int kNumberWidth = 8;
constexpr int kPortWidth = 5;
constexpr int kCityWidth = 25;

std::string PaddedTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A field is as wide as its working value. A stored number or port text
// longer than its usual field (an exponent form after a save) widens the
// field rather than being cut, so no character the user did not touch is lost.
enum class Blanks { Kept, LeadingRemoved, BothRemoved };

std::string WorkingValue(const std::string& stored, size_t width, Blanks blanks) {
  std::string value = stored;
  if (blanks == Blanks::Kept) {
    if (value.size() > width) value.resize(width);
  } else if (blanks == Blanks::LeadingRemoved) {
    value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
  } else {
    value = TrimBlanks(value);
  }
  return PaddedTo(value, width);
}

struct EditorField {
  int row;  // screen row of the field
  int width;
  std::string value;
};

void DeleteEntry(Program& program, int target) {
  DirectoryTables& d = program.directory;
  d.BbsNames[target].clear();
  d.BbsNumbers[target].clear();
  d.OutdialCities[target].clear();
  d.OutdialPorts[target].clear();
  SortByName(d);
  RemoveDeletedEntry(d);
  d.EntryCount = static_cast<int16_t>(d.EntryCount - 1);
  program.ChangedFlag = "Y";
}

}  // namespace

void EntryEditor(Program& program, int target, bool existing) {
  Tui& tui = program.tui;
  TextScreen& screen = tui.screen;
  DirectoryTables& d = program.directory;
  const ColorScheme& colors = program.colors;

  screen.SetColor(7, 0);
  screen.Clear();

  EditorField fields[4] = {
      {8, kNameWidth, existing ? WorkingValue(d.BbsNames[target], kNameWidth, Blanks::Kept) : ""},
      {12, kNumberWidth,
       existing ? WorkingValue(d.BbsNumbers[target], kNumberWidth, Blanks::LeadingRemoved) : ""},
      {16, kPortWidth,
       existing ? WorkingValue(d.OutdialPorts[target], kPortWidth, Blanks::BothRemoved) : ""},
      {20, kCityWidth,
       existing ? WorkingValue(d.OutdialCities[target], kCityWidth, Blanks::Kept) : ""},
  };
  for (EditorField& f : fields) {
    if (!existing) f.value = std::string(f.width, ' ');
    f.width = std::max(f.width, static_cast<int>(f.value.size()));
  }

  int16_t frame = 2;
  tui.kit.WINOPEN(1, 30, 4, 20, colors.WhiteOnBlue, frame, 1, 1);
  tui.kit.CWPRINT(1, 2, colors.WhiteOnBlue, "ESC = ABORT");
  tui.kit.CWPRINT(2, 2, colors.WhiteOnBlue, "F1  = DELETE");

  screen.SetColor(15, 5);
  frame = 2;
  tui.kit.WINOPEN(5, 15, 17, 49, colors.WhiteOnMagenta, frame, 1, 1);
  const int16_t m = colors.WhiteOnMagenta;
  // Each field takes four window rows: its prompt, a rule of "=" as long as
  // the prompt, the value, and a blank row.
  constexpr const char* kPrompts[4] = {
      "Enter the BBS Name (25 Chars. Max.)", "Enter the BBS Number (8 Chars. Max.)",
      "Enter the Outdial Port number (5 Chars. Max.)", "Enter the Outdial City (25 Chars. Max.)"};
  for (int i = 0; i < 4; ++i) {
    const std::string prompt = kPrompts[i];
    tui.kit.CWPRINT(4 * i + 1, 2, m, prompt);
    tui.kit.CWPRINT(4 * i + 2, 2, m, std::string(prompt.size(), '='));
    tui.kit.CWPRINT(4 * i + 3, 2, m, fields[i].value);
  }

  for (int i = 0; i < 4; ++i) {
    EditorField& f = fields[i];
    int16_t row = static_cast<int16_t>(f.row);
    int16_t col = 16;
    std::string prompt;
    int16_t edited = 0;
    int16_t attr = colors.WhiteOnBlack;
    int16_t fieldFrame = 0;
    int16_t shadow = 0;
    int16_t style = 1;
    int16_t masked = 0;
    const int16_t code =
        QUERY(tui, row, col, prompt, f.value, edited, attr, fieldFrame, shadow, style, masked);
    if (code == kF1Scan) {
      tui.kit.WINREMOVE();
      tui.kit.WINREMOVE();
      if (existing) DeleteEntry(program, target);
      ShowKeyHelp(program);
      return;
    }
    if (code == kEscCode) {
      tui.kit.WINREMOVE();
      tui.kit.WINREMOVE();
      ShowKeyHelp(program);
      return;
    }
    if (static_cast<int>(f.value.size()) > f.width) f.value.resize(f.width);
    const bool keepBlanks = (i == 0 || i == 3);
    if (!keepBlanks) f.value = TrimBlanks(f.value);
    if (i < 3) tui.kit.CWPRINT(f.row - 5, 2, m, PaddedTo(f.value, f.width));
  }

  tui.kit.WINREMOVE();
  tui.kit.WINREMOVE();
  program.ChangedFlag = "Y";
  if (target == d.EntryCount + 1) d.EntryCount = static_cast<int16_t>(target);
  d.BbsNames[target] = fields[0].value;
  d.BbsNumbers[target] = fields[1].value;
  d.OutdialCities[target] = UpperCase(fields[3].value);
  d.OutdialPorts[target] = fields[2].value;
  SortByName(d);
  ShowKeyHelp(program);
}

}  // namespace kestravo
