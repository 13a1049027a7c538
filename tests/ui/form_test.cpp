#include "ui/form.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/pc_text.h"
#include "support/recording_console.h"
#include "support/screen_dump.h"

namespace kestravo {
namespace {

using namespace test::keys;
using test::RecordingConsole;
using test::RowSlice;
using test::RunOf;

constexpr uint8_t kFormAttr = 0x5F;
constexpr uint8_t kFieldAttr = 0x0F;

std::string AsTyped(std::string typed) {
  return typed;
}
std::string UpperTrimmed(std::string typed) {
  return TrimBlanks(UpperCase(typed));
}

// A form of its own, away from the program's two: a window at row 4,
// column 6, 30 columns wide (its right border in column 35), fields from
// column 16 (QUERY's column 15), the prompts from window column 2.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t frame = 2;
    tui.kit.WINOPEN(4, 6, 10, 30, kFormAttr, frame, 0, 0);
  }

  // The name on row 6, the masked code on row 8, the note on row 10.
  std::array<FormField, 3> Fields() {
    return {{
        {"Name", 6, 8, false, &name, AsTyped},
        {"Code", 8, 4, true, &code, UpperTrimmed},
        {"Note", 10, 6, false, &note, UpperTrimmed},
    }};
  }

  RecordingConsole console;
  Tui tui{console};
  FormLayout layout{kFormAttr, kFieldAttr, 15, 2, 0, '\0'};
  std::string name = "Bob";
  std::string code = "ab c";
  std::string note = "";
};

TEST_F(FormTest, PromptsAndValuesAreDrawnWhereTheFieldsStand) {
  auto fields = Fields();
  fields[2].drawnWithForm = false;
  note = "hidden";
  DrawForm(tui, layout, fields);
  const ScreenImage& image = tui.screen.Image();
  EXPECT_EQ(RowSlice(image, 6, 8, 4), "Name");
  EXPECT_EQ(RowSlice(image, 6, 16, 8), "Bob     ");
  EXPECT_EQ(RunOf(image, 6, 8, kFormAttr), 28);  // up to the right border, with it
  EXPECT_EQ(RowSlice(image, 8, 16, 4), "** *");
  // A value not drawn with the form leaves the window as it was.
  EXPECT_EQ(RowSlice(image, 10, 8, 4), "Note");
  EXPECT_EQ(RowSlice(image, 10, 16, 6), "      ");
}

TEST_F(FormTest, ARaisedPromptStandsAboveItsFieldWithItsRuleBetween) {
  layout.promptRise = 2;
  layout.rule = '=';
  const std::array<FormField, 2> fields = {{
      {"Name", 8, 8, false, &name, AsTyped},
      {"Secret code", 12, 4, true, &code, AsTyped},
  }};
  DrawForm(tui, layout, fields);
  const TextScreen shown = test::ScreenOf(tui.screen.Image());
  EXPECT_EQ(test::ScreenRows(shown, 4, 13),
            R"(     ╔════════════════════════════╗                                             
     ║                            ║                                             
     ║ Name                       ║                                             
     ║ ====                       ║                                             
     ║         Bob                ║                                             
     ║                            ║                                             
     ║ Secret code                ║                                             
     ║ ===========                ║                                             
     ║         ** *               ║                                             
     ╚════════════════════════════╝                                             )");
}

TEST_F(FormTest, EachAcceptedValueIsKeptAsItsFieldSaysAndShownInItsPlace) {
  console.Type("Al\r").Type(" xy\r").Type("note\r");
  const auto fields = Fields();
  DrawForm(tui, layout, fields);
  EXPECT_EQ(FillForm(tui, layout, fields, {kEscCode}), std::nullopt);

  EXPECT_EQ(name, "Al      ");
  EXPECT_EQ(code, "XY");
  EXPECT_EQ(note, "NOTE");
  // While the code's field waits, the name shows accepted in the form's
  // colour and the code's field in its own.
  const ScreenImage& atCode = console.Snapshots()[3].image;
  EXPECT_EQ(RowSlice(atCode, 6, 16, 8), "Al      ");
  EXPECT_EQ(RunOf(atCode, 6, 8, kFormAttr), 28);
  EXPECT_EQ(RunOf(atCode, 8, 16, kFieldAttr), 4);
  EXPECT_EQ(atCode.cursorRow, 8);
  EXPECT_EQ(atCode.cursorCol, 16);
  // Afterwards the code shows masked, the rest of its width blank.
  EXPECT_EQ(RowSlice(tui.screen.Image(), 8, 16, 4), "**  ");
  EXPECT_EQ(RowSlice(tui.screen.Image(), 10, 16, 6), "NOTE  ");
  EXPECT_EQ(tui.kit.WindowCount(), 1);
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(FormTest, ALeavingCodeEndsTheFormAtOnce) {
  for (const PcKey& leave : {kEsc, F(1)}) {
    SCOPED_TRACE(leave == kEsc ? "Esc" : "F1");
    name = "Bob";
    code = "ab c";
    RecordingConsole script;
    script.Type("Al\r").Type("zz").Key(leave);
    Tui form(script);
    int16_t frame = 2;
    form.kit.WINOPEN(4, 6, 10, 30, kFormAttr, frame, 0, 0);
    const auto fields = Fields();
    const int16_t expected = leave == kEsc ? kEscCode : kF1Scan;
    EXPECT_EQ(FillForm(form, layout, fields, {kF1Scan, kEscCode}), expected);
    EXPECT_EQ(name, "Al      ");  // accepted before
    EXPECT_EQ(code, "ab c");      // what was typed there is not kept
    EXPECT_EQ(note, "");          // never reached
    EXPECT_EQ(script.KeysLeft(), 0u);
    EXPECT_EQ(form.kit.WindowCount(), 1);
  }
}

TEST_F(FormTest, ACodeNotAmongTheLeavingOnesAcceptsTheField) {
  console.Key(F(1)).Key(kUp).Key(kTab);
  EXPECT_EQ(FillForm(tui, layout, Fields(), {kEscCode}), std::nullopt);
  EXPECT_EQ(name, "Bob     ");
  EXPECT_EQ(code, "AB C");
  EXPECT_EQ(note, "");
}

TEST_F(FormTest, ALongValueWidensItsFieldUpToTheBorderAndIsKeptWholeUntilChanged) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<std::string> steps;
    int width;          // of the field while it is edited
    std::string kept;   // the value afterwards
    std::string shown;  // where the field stood, afterwards
  };
  // From column 16 to the border in column 35 there is room for 19.
  const std::string longer = "abcdefghijklmnopqrstuvwxy";  // 25
  const std::vector<Case> cases = {
      {"widened, accepted", "abcdefghijkl", {"\r"}, 12, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"cut, accepted unchanged", longer, {"\r"}, 19, UpperCase(longer), "ABCDEFGHIJKLMNOPQRS"},
      {"cut, typed over", longer, {"Z\r"}, 19, "Z", "Z" + std::string(18, ' ')},
      {"cut, its last shown character changed",
       longer,
       {kEnd, "!\r"},
       19,
       "ABCDEFGHIJKLMNOPQR!",
       "ABCDEFGHIJKLMNOPQR!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole script;
    for (const std::string& step : c.steps) {
      if (IsExtended(step)) {
        script.Key(step);
      } else {
        script.Type(step);
      }
    }
    Tui form(script);
    int16_t frame = 2;
    form.kit.WINOPEN(4, 6, 10, 30, kFormAttr, frame, 0, 0);
    std::string value = c.value;
    const std::array<FormField, 1> fields = {{{"Long", 6, 8, false, &value, UpperTrimmed}}};
    DrawForm(form, layout, fields);
    EXPECT_EQ(FillForm(form, layout, fields, {kEscCode}), std::nullopt);

    const ScreenImage& editing = script.Snapshots()[0].image;
    EXPECT_EQ(RunOf(editing, 6, 16, kFieldAttr), c.width);
    EXPECT_EQ(editing.At(6, 35).ch, 186);  // ║: the border stays
    EXPECT_EQ(value, c.kept);
    EXPECT_EQ(RowSlice(form.screen.Image(), 6, 16, c.width), c.shown);
    EXPECT_EQ(form.screen.Image().At(6, 35).ch, 186);
  }
}

}  // namespace
}  // namespace kestravo
