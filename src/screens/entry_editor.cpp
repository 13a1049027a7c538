#include "screens/entry_editor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/pc_text.h"
#include "directory/sorting.h"
#include "screens/key_help.h"
#include "screens/program.h"
#include "ui/form.h"

namespace kestravo {
namespace {

constexpr int kNameWidth = 25;
constexpr int kNumberWidth = 8;
constexpr int kPortWidth = 5;
constexpr int kCityWidth = 25;

std::string Cut(const std::string& text, size_t width) {
  return text.substr(0, std::min(text.size(), width));
}
std::string WithoutLeadingBlanks(const std::string& text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

std::string AsTyped(std::string typed) {
  return typed;
}
std::string Trimmed(std::string typed) {
  return TrimBlanks(typed);
}

// The editor's working values, one for each field; blank for a new entry.
struct EntryTexts {
  std::string name, number, port, city;
};

// A stored number or port text longer than its usual field (an exponent form
// after a save) widens the field rather than being cut, so no character the
// user did not touch is lost.
EntryTexts StoredTexts(const DirectoryTables& d, int target) {
  return {Cut(d.BbsNames[target], kNameWidth), WithoutLeadingBlanks(d.BbsNumbers[target]),
          TrimBlanks(d.OutdialPorts[target]), Cut(d.OutdialCities[target], kCityWidth)};
}

// Each field takes four window rows: its prompt, a rule of "=" as long as
// the prompt, the value, and a blank row.
std::array<FormField, 4> EditorFields(EntryTexts& texts) {
  return {{
      {"Enter the BBS Name (25 Chars. Max.)", 8, kNameWidth, false, &texts.name, AsTyped},
      {"Enter the BBS Number (8 Chars. Max.)", 12, kNumberWidth, false, &texts.number, Trimmed},
      {"Enter the Outdial Port number (5 Chars. Max.)", 16, kPortWidth, false, &texts.port,
       Trimmed},
      {"Enter the Outdial City (25 Chars. Max.)", 20, kCityWidth, false, &texts.city, AsTyped},
  }};
}

FormLayout EditorLayout(const ColorScheme& colors) {
  return {colors.WhiteOnMagenta, colors.WhiteOnBlack, 16, 2, 2, '='};
}

// The key window, then the editor's own window over the rest of the screen.
void OpenEditor(Program& program) {
  Tui& tui = program.tui;
  const ColorScheme& colors = program.colors;
  int16_t frame = 2;
  tui.kit.WINOPEN(1, 30, 4, 20, colors.WhiteOnBlue, frame, 1, 1);
  tui.kit.CWPRINT(1, 2, colors.WhiteOnBlue, "ESC = ABORT");
  tui.kit.CWPRINT(2, 2, colors.WhiteOnBlue, "F1  = DELETE");
  tui.screen.SetColor(kWhite, kMagenta);
  frame = 2;
  tui.kit.WINOPEN(5, 15, 17, 49, colors.WhiteOnMagenta, frame, 1, 1);
}

void StoreEntry(Program& program, int target, const EntryTexts& texts) {
  DirectoryTables& d = program.directory;
  program.ChangedFlag = "Y";
  if (target == d.EntryCount + 1) d.EntryCount = static_cast<int16_t>(target);
  d.BbsNames[target] = texts.name;
  d.BbsNumbers[target] = texts.number;
  d.OutdialCities[target] = UpperCase(texts.city);
  d.OutdialPorts[target] = texts.port;
  SortByName(d);
}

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
  tui.screen.SetColor(kLightGray, kBlack);
  tui.screen.Clear();
  EntryTexts texts = existing ? StoredTexts(program.directory, target) : EntryTexts{};
  const auto fields = EditorFields(texts);
  OpenEditor(program);
  const FormLayout layout = EditorLayout(program.colors);
  DrawForm(tui, layout, fields);
  const std::optional<int16_t> left = FillForm(tui, layout, fields, {kF1Scan, kEscCode});
  tui.kit.WINREMOVE();
  tui.kit.WINREMOVE();
  if (!left) {
    StoreEntry(program, target, texts);
  } else if (*left == kF1Scan && existing) {
    DeleteEntry(program, target);
  }
  ShowKeyHelp(program);
}

}  // namespace kestravo
