#include "screens/title_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "screens/program.h"

namespace kestravo {
namespace {

constexpr char kBlock = static_cast<char>(219);
constexpr int kBannerTop = 3;
constexpr int kBannerRows = 9;

// The banner's five distinct lines, '#' standing for a full block: row 3,
// rows 4 to 6, row 7, rows 8 to 10 and row 11. Letters stand in columns 1-9
// (K), 12-19, 22-29, 32-39, 42-49, 52-59, 62-69 and 72-79.
constexpr std::array<std::string_view, 5> kBannerLines = {
    // K         E           S           T           R           A           V           O
    "##     ##  ########  ########  ########  ########  ########  ##    ##  ########",
    "##    ##   ##        ##           ##     ##    ##  ##    ##  ##    ##  ##    ##",
    "#######    ######    ########     ##     ########  ########  ##    ##  ##    ##",
    "##    ##   ##              ##     ##     ##    ##  ##    ##   ##  ##   ##    ##",
    "##     ##  ########  ########     ##     ##    ##  ##    ##    ####    ########",
};

// Which distinct line each banner row is printed from.
constexpr std::array<int, kBannerRows> kLineOfRow = {0, 1, 1, 1, 2, 3, 3, 3, 4};

// The R's middle stroke ends where its leg begins; its last two cells are
// drawn in the shadow colour so the bowl reads as closed off from the leg.
constexpr int kCutCornerCol = 48;

bool BannerCell(int row, int col) {
  if (row < kBannerTop || row >= kBannerTop + kBannerRows || col < 1) return false;
  std::string_view line = kBannerLines[kLineOfRow[row - kBannerTop]];
  return col <= static_cast<int>(line.size()) && line[col - 1] == '#';
}

std::string Blocks(std::string_view pattern) {
  std::string out(pattern);
  for (char& c : out)
    if (c == '#') c = kBlock;
  return out;
}

int CentredColumn(std::string_view text) {
  return 39 - static_cast<int>(text.size()) / 2;
}

}  // namespace

void ShowTitle(Program& program) {
  TextScreen& screen = program.tui.screen;

  screen.Clear();
  screen.Print("", true);
  screen.Print("", true);

  screen.SetColor(kLightGreen, kBlack);
  for (int row = 0; row < kBannerRows; ++row)
    screen.Print(Blocks(kBannerLines[kLineOfRow[row]]), true);

  // Each horizontal stroke gets a one-row shadow underneath it.
  screen.SetColor(kGreen, kBlack);
  for (int strokeRow : {3, 7, 11}) {
    const int row = strokeRow + 1;
    int col = 1;
    while (col < kScreenCols) {
      auto shaded = [&](int c) { return BannerCell(strokeRow, c) && !BannerCell(row, c); };
      if (!shaded(col)) {
        ++col;
        continue;
      }
      int end = col;
      while (end + 1 < kScreenCols && shaded(end + 1)) ++end;
      screen.Locate(row, col);
      screen.Print(std::string(end - col + 1, kBlock));
      col = end + 1;
    }
  }
  screen.Locate(7, kCutCornerCol);
  screen.Print(std::string(2, kBlock));

  const std::string_view version = "Version 1.4";
  screen.SetColor(kWhite, kBlack);
  screen.Locate(14, CentredColumn(version));
  screen.Print(version);

  const std::string_view credit1 = "A dialing directory for the Starlink network";
  const std::string_view credit2 = "Mark up to twenty boards and it dials them in turn";
  screen.SetColor(kLightMagenta, kBlack);
  screen.Locate(16, CentredColumn(credit1));
  screen.Print(credit1);
  screen.SetColor(kLightCyan, kBlack);
  screen.Locate(17, CentredColumn(credit2));
  screen.Print(credit2);

  if (program.ModeFlag == kMaintenanceMode) {
    const std::string_view mode = "Maintenance Facility";
    screen.SetColor(kLightRed, kBlack);
    screen.Locate(19, CentredColumn(mode));
    screen.Print(mode);
  }

  screen.Locate(22, 26);
  screen.SetColor(kWhite, kBlack);
  screen.Print("< ");
  screen.SetColor(kYellow + kBlink, kBlack);
  screen.Print("HIT ANY KEY TO CONTINUE ");
  screen.SetColor(kWhite, kBlack);
  screen.Print(">", true);

  program.tui.WaitKey();
}

}  // namespace kestravo
