/*
 * Brings the program from launch to its first screen. InitialiseProgram loads the menu file and
 * sets the window colours, or reports why it cannot. StartUp then reads the configuration and
 * chooses between configuration, the maintenance list and the dial menu, opening the serial line
 * only for the last.
 */
#include "screens/start_up.h"

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/file_io.h"
#include "config/config_file.h"
#include "dialer/login_texts.h"
#include "directory/directory_file.h"
#include "screens/key_help.h"
#include "screens/line_open_failure.h"
#include "screens/program.h"
#include "screens/title_screen.h"
#include "ui/menu_file.h"
#include "ui/window_kit.h"

namespace kestravo {

// Blanks alone count as no argument: "  " gives maintenance mode, " x" dialer mode.
int16_t ModeFromCommandTail(std::string_view tail) {
  const size_t first = tail.find_first_not_of(' ');
  return first == std::string_view::npos ? kMaintenanceMode : kDialerMode;
}

namespace {

// `relative` (which may begin with ../) taken from `folder`, without the ..
// that a user would have to read through.
std::string FolderFrom(std::string folder, std::string_view relative) {
  // Each pass trades one "../" for the folder's last part: "/opt/k/bin" with "../share/kestravo"
  // becomes "/opt/k" with "share/kestravo", joined as "/opt/k/share/kestravo".
  while (relative.starts_with("../")) {
    const size_t slash = folder.rfind('/');
    // A folder directly under the root is not shortened; the remaining "../" stays in the result,
    // which is still a valid path.
    if (slash == std::string::npos || slash == 0) break;
    folder.erase(slash);
    relative.remove_prefix(3);
  }
  return folder + "/" + std::string(relative);
}

// The folder of the shipped files beside an installed program
// (PREFIX/bin/../share/kestravo), when it holds the menu file; else "".
std::string InstalledFilesFolder() {
  const std::string program = ProgramFolder();
  if (program.empty()) return "";
  // The folder relative to the program comes first, so an installation moved as a whole is found
  // before the path fixed at build time.
  for (const std::string& folder :
       {FolderFrom(program, KESTRAVO_SHARE_FROM_BIN), std::string(KESTRAVO_SHARE_DIR)}) {
    std::string start;
    // Asking for a single byte is enough to show that the menu file is there and can be read.
    if (ReadFileStart(folder + "/" + kMenuFileName, 1, start).ok()) return folder;
  }
  return "";
}

}  // namespace

std::string MenuFileMissingHint(const std::string& installed, const std::string& prefixFolder) {
  if (!installed.empty())
    return "Kestravo reads its files in the current folder. To start a directory here: cp " +
           installed + "/" + kMenuFileName + " " + installed +
           "/STARLINK.MNU . and run kestravo "
           "again (it sets up the rest).";
  return std::string("Kestravo reads its files in the current folder: run it where ") +
         kMenuFileName + " is, or copy one there (an installed Kestravo keeps it in " +
         prefixFolder + ", a build from the source in build/run).";
}

bool InitialiseProgram(Program& program) {
  ClearMenuTables(program.menus.tables, 1);
  LoadMenuFile(program.menus, program.pickList, program.tui.KitStatus, kMenuFileName);
  if (program.tui.KitStatus != 0) {
    std::string message = "Cannot find KESTRAVO.MNU!";
    if (program.tui.KitStatus == kMenuFileDamaged) message = kMenuFileDamagedMessage;
    if (program.tui.KitStatus == kMenuFileNotRegular)
      message = MenuFileNotRegularMessage(program.menus.notRegularKind);
    PrintMessage(stdout, message);
    PrintMessage(stdout, "Aborting.....");
    // The hint tells the user to copy the menu file here, which does not fit a file that is
    // present but damaged or not a regular one.
    if (program.tui.KitStatus != kMenuFileDamaged && program.tui.KitStatus != kMenuFileNotRegular)
      PrintMessage(stderr, MenuFileMissingHint(InstalledFilesFolder(), KESTRAVO_SHARE_DIR));
    return false;
  }
  auto make = [](int16_t foreground, int16_t background) {
    return MAKEATTR(foreground, background);
  };
  program.colors.WhiteOnMagenta = make(kWhite, kMagenta);
  program.colors.WhiteOnRed = make(kWhite, kRed);
  program.colors.WhiteOnBlue = make(kWhite, kBlue);
  program.colors.WhiteOnBlack = make(kWhite, kBlack);
  return true;
}

// Needs the configuration already read. A BaudRate of 2400 gives openingSettings ending in
// ",2400,E,7,1,NONE"; NetworkServices later applies eightBitSettings to the line while it is open.
void BuildDialerTexts(Program& program) {
  const ConfigValues& config = program.config;
  program.openingSettings = config.ComPort + "," + config.BaudRate + ",E,7,1,NONE";
  program.eightBitSettings = config.ComPort + "," + config.BaudRate + ",N,8,1,NONE";
  program.NetworkLoginLine = NetworkLogin(config.StarlinkUser, config.StarlinkPassword);
}

Screen StartUp(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.Clear();

  program.ModeFlag = ModeFromCommandTail(program.commandTail);

  // Tested before the mode, so a failed read leads to the configuration screen in either mode,
  // with no line opened.
  if (!ReadConfiguration(program.config, program.LoginPrefix)) return Screen::ConfigurationUtility;

  if (program.ModeFlag == kMaintenanceMode) {
    ShowTitle(program);
    return Screen::MaintenanceList;
  }

  BuildDialerTexts(program);
  if (program.comm.CommOpen(program.openingSettings) != 0) {
    // Esc while the line's open waited: the user chose to leave.
    if (program.comm.LastOpenError().left) return Screen::ExitProgram;
    screen.Clear();
    EndOnOpenFailure(program.tui, program.comm, "ERROR OPENING COM PORT!");
  }

  ShowTitle(program);
  ShowKeyHelp(program);
  // The dialer's tables are filled here; in maintenance mode MaintenanceList loads them itself.
  LoadDirectory(program.directory);
  return Screen::DialMenu;
}

}  // namespace kestravo
