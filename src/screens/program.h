// All state the program shares, created once at start with every table at its
// fixed capacity. Screens and services take it by reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "config/config_values.h"
#include "dialer/dial_queue.h"
#include "dialer/response_buffer.h"
#include "dialer/service_menu.h"
#include "directory/directory_tables.h"
#include "serial/comm.h"
#include "terminal/console.h"
#include "ui/menu_file.h"
#include "ui/pick_list_settings.h"
#include "ui/tui.h"

namespace kestravo {

inline constexpr int16_t kMaintenanceMode = 0;
inline constexpr int16_t kDialerMode = 1;

struct ColorScheme {
  int16_t WhiteOnMagenta = 0x5F;
  int16_t WhiteOnRed = 0x4F;
  int16_t WhiteOnBlue = 0x1F;
  int16_t WhiteOnBlack = 0x0F;
};

// The call the program ends with, and what a hand-off to the user's
// terminal program needs of it.
struct CallUp {
  bool up = false;         // a call connected, or a network service came ON LINE
  std::string board;       // the board that answered; empty after a service
  std::string service;     // the service's line of the menu; empty after a board
  bool eightBits = false;  // the line was switched to 8 data bits for a service
  // What the line brought from the start of the line on which the last
  // word the dialer acted on stood (the connection's, or the service's last
  // prompt), as the line sent it: the board's first screen, often.
  std::string text;
};

struct Program {
  // Over the machine's serial devices.
  explicit Program(Console& console) : tui(console) { comm.AttachConsole(&console); }
  // The same, with the line named on the command line and the lock folder
  // and the network's waits given.
  Program(Console& console, const LineOptions& options) : tui(console), comm(options) {
    comm.AttachConsole(&console);
  }
  // Over a serial port of the caller's (the tests' scripted line), which
  // must outlive the program.
  Program(Console& console, SerialPort& port) : tui(console), comm(port) {
    comm.AttachConsole(&console);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Tui tui;

  // The command line's tail, as given; ModeFlag is worked out from it.
  std::string commandTail;
  int16_t ModeFlag = kMaintenanceMode;
  ColorScheme colors;

  DirectoryTables directory;
  std::string ChangedFlag;        // "Y" while the tables hold unsaved edits
  int16_t maintenanceChoice = 0;  // the maintenance list keeps its highlight
  // The notice about records beyond the tables' room is shown once per run.
  bool keptRecordsNoticeShown = false;

  ConfigValues config;
  std::string LoginPrefix;
  // The port settings built at start-up in DialerMode: the opening one (7
  // data bits, even parity) and the 8-bit one for the network's services.
  std::string openingSettings;
  std::string eightBitSettings;
  std::string NetworkLoginLine;

  // The dialer.
  DialQueue queue;
  int16_t AbortRequested = 0;  // F1 in a dial sequence: back to the menu after it
  ResponseBuffer responses;    // the ResponseBuffer
  int16_t dialMenuChoice = 0;  // the dial menu keeps its highlight
  std::array<std::string, 11> SortMenuLines;
  int16_t SortMenuChoice = 0;
  ServiceMenu services;            // the ServiceMenu, read from STARLINK.MNU
  int16_t serviceChoice = 0;       // the services menu keeps its highlight
  int16_t ServiceUnavailable = 0;  // the network said "not available"
  // The notice about services beyond the menu's room is shown once per run.
  bool serviceSurplusNoticeShown = false;

  // --then: when the program ends with a call up, the line is not closed
  // but left to the hand-off that follows the dispatch loop.
  bool handOff = false;
  CallUp call;

  PickListSettings pickList;
  MenuData menus;  // the rest of KESTRAVO.MNU, kept as loaded

  Comm comm;  // the serial line; the console's wait watches it while open
};

}  // namespace kestravo
