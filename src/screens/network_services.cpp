#include "screens/network_services.h"

#include <cstring>
#include <string>

#include "base/fatal.h"
#include "base/pc_text.h"
#include "dialer/line_pump.h"
#include "dialer/login_texts.h"
#include "dialer/service_menu.h"
#include "dialer/word_wait.h"
#include "screens/key_help.h"
#include "screens/line_open_failure.h"
#include "screens/notice.h"
#include "screens/program.h"
#include "ui/pick_list.h"

namespace kestravo {
namespace {

constexpr const char* kReopenFailed = "Error opening COM port!";

// Up to 16 services every line shows; with more the list scrolls.
int16_t MenuHeight(int count) {
  return static_cast<int16_t>(count <= 16 ? count + 2 : 19);
}

class ServiceDialogue {
 public:
  ServiceDialogue(Program& program, int service)
      : program_(program),
        tui_(program.tui),
        comm_(program.comm),
        buffer_(program.responses),
        wait_(program.tui, program.comm, program.responses),
        service_(service),
        code_(program.services.codes[static_cast<size_t>(service)]) {}

  Screen Run() {
    const std::string cr(kCarriageReturn);
    const ConfigValues& config = program_.config;
    int16_t& unavailable = program_.ServiceUnavailable;
    // Each row looks at the buffer as the rows before it left it: an answered
    // word takes with it only the text up to its end.
    const WordRow menuRows[] = {
        {kNotAvailable, "", OnWord::Note, &unavailable},
        {kTryAgain, config.StarlinkPassword + cr, OnWord::Answer},
        {kSpaceBar, std::string(kBlank), OnWord::Answer},
        {kMenuPrompt, std::string(kQuit), OnWord::Leave, nullptr, &unavailable},
        {kMenuPrompt, code_ + cr, OnWord::Answer},
        {kOnLine, "", OnWord::Leave},
    };
    constexpr size_t kQuitRow = 3;
    // The program ends where the configuration has no answer, and after the
    // password.
    const WordRow galaxyRows[] = {
        {kGraphicsPrompt, std::string(kYes),
         config.GalaxyUser.empty() ? OnWord::Leave : OnWord::Answer},
        {kHandlePrompt, config.GalaxyUser + cr,
         config.GalaxyPassword.empty() ? OnWord::Leave : OnWord::Answer},
        {kPasswordPrompt, config.GalaxyPassword + cr, OnWord::Leave},
    };

    SendDialerText(tui_, comm_, program_.NetworkLoginLine);
    buffer_.Clear();
    const WaitEnd menu = wait_.Until(menuRows);
    if (menu.escape) return Screen::ExitProgram;
    if (menu.row == kQuitRow) {
      unavailable = 0;
      return Screen::ResetDialMenu;
    }
    // Esc while the line's settings are changed leaves without a call.
    if (!SwitchToEightBits()) return Screen::ExitProgram;
    // The service is on line: the call is up, however its login ends.
    CallUp& call = program_.call;
    call.up = true;
    call.eightBits = true;
    call.service = TrimBlanks(program_.services.labels[static_cast<size_t>(service_)]);
    const WaitEnd login = wait_.Until(galaxyRows);
    if (!login.escape) call.text = login.text;
    return Screen::ExitProgram;
  }

 private:
  // The service talks 8 data bits without parity. The line stays open and
  // only its settings change: a close would drop DTR, which a modem set to
  // hang up on it takes as the end of the call, and on a line reached over
  // the network a close ends the session. The service starts with empty
  // buffers. False when the user typed Esc while the line's server was
  // awaited: the program leaves, as Esc leaves the dialogue.
  bool SwitchToEightBits() {
    if (comm_.CommOpen(program_.eightBitSettings) != 0) {
      if (comm_.LastOpenError().left) return false;
      tui_.screen.Print("", true);
      EndOnOpenFailure(tui_, comm_, kReopenFailed);
    }
    comm_.CommFlush();
    SendDialerText(tui_, comm_, std::string(kCarriageReturn));
    buffer_.Clear();
    tui_.screen.Print("", true);
    return true;
  }

  Program& program_;
  Tui& tui_;
  Comm& comm_;
  ResponseBuffer& buffer_;
  WordWait wait_;
  const int service_;
  const std::string code_;
};

// Back to the dial menu as it was, after a notice.
Screen BackToTheMenu(Program& program, const std::string& line1, const std::string& line2) {
  ShowNotice(program, line1, line2);
  ShowKeyHelp(program);
  return Screen::DialMenu;
}

}  // namespace

Screen NetworkServices(Program& program) {
  TextScreen& screen = program.tui.screen;
  screen.SetColor(kLightGray, kBlack);
  screen.Clear();

  ServiceMenu& menu = program.services;
  const ReadResult read = LoadServiceMenu(menu);
  if (read.step == ReadStep::NotRegular) {
    return BackToTheMenu(
        program, std::string(kServiceMenuFile) + " is " + read.kind + ", not a regular file.",
        "Put the network's services in it, one on each line.");
  }
  if (!read.ok()) {
    return BackToTheMenu(
        program, std::string(kServiceMenuFile) + " cannot be read: " + std::strerror(read.error),
        "It lists the network's services, one on each line.");
  }
  if (menu.Count == 0) {
    return BackToTheMenu(program, std::string(kServiceMenuFile) + " lists no services.",
                         "Put the network's services in it, one on each line.");
  }
  if (menu.leftOut > 0 && !program.serviceSurplusNoticeShown) {
    program.serviceSurplusNoticeShown = true;
    ShowNotice(program,
               std::string(kServiceMenuFile) + " lists " +
                   std::to_string(menu.Count + menu.leftOut) + " services; the menu holds " +
                   std::to_string(kMaxServices) + ".",
               "The first " + std::to_string(kMaxServices) + " are listed, the rest left out.");
  }

  ShowPickList(program.tui, {5, 22, MenuHeight(menu.Count), 37}, program.serviceChoice, menu.labels,
               menu.Count, program.pickList);
  if (program.serviceChoice == 0) return Screen::ExitProgram;
  return ServiceDialogue(program, program.serviceChoice).Run();
}

}  // namespace kestravo
