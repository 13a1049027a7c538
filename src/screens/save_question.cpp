#include "screens/save_question.h"

#include "base/pc_text.h"
#include "directory/directory_file.h"
#include "screens/program.h"
#include "ui/line_input.h"

namespace kestravo {

void SaveDirectory(Program& program) {
  Tui& tui = program.tui;
  const int attr = program.colors.WhiteOnMagenta;
  int16_t frame = 2;
  tui.kit.WINOPEN(18, 20, 3, 40, attr, frame, 1, 1);
  tui.kit.CWPRINT(1, 2, attr, "Save changed data? [Y/n] Y ");
  // The answer is typed over the "Y" that shows the default.
  tui.screen.SetColor(kWhite, kMagenta);
  tui.screen.Locate(19, 47);
  const std::string answer = UpperCase(ReadLineWithEcho(tui));
  tui.kit.WINREMOVE();
  if (answer == "N") return;
  WriteDirectoryFile(program.directory);
  // (assign, not = "N": GCC 12 warns falsely of overlapping copies there)
  program.ChangedFlag.assign(1, 'N');
}

}  // namespace kestravo
