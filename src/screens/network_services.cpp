#include "screens/network_services.h"

#include <cstring>
#include <string>

#include "dialer/line_pump.h"
#include "dialer/login_texts.h"
#include "dialer/service_menu.h"
#include "platform/fatal.h"
#include "screens/key_help.h"
#include "screens/line_open_failure.h"
#include "screens/notice.h"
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
        code_(program.services.codes[static_cast<size_t>(service)]) {}

  Screen Run() {
    const std::string cr(kCarriageReturn);
    comm_.CommSend(program_.NetworkLoginLine);
    buffer_.Clear();
    // Each test of a pass looks at the buffer as the tests before it left it:
    // a word that came in the read of one whose answer cleared it is lost.
    for (;;) {
      const PumpStep pumped = PumpLine(tui_, comm_, buffer_);
      if (pumped.escape) return Screen::ExitProgram;
      if (pumped.lineGone) ReportLineGone(tui_, lineGoneTold_);
      if (buffer_.Contains(kNotAvailable)) program_.ServiceUnavailable = 1;
      if (buffer_.Contains(kTryAgain)) {
        comm_.CommSend(program_.config.StarlinkPassword + cr);
        buffer_.Clear();
      }
      if (buffer_.Contains(kSpaceBar)) {
        comm_.CommSend(" ");
        buffer_.Clear();
      }
      if (buffer_.Contains(kMenuPrompt)) {
        if (program_.ServiceUnavailable == 1) {
          comm_.CommSend("Q" + cr);
          program_.ServiceUnavailable = 0;
          return Screen::ResetDialMenu;
        }
        comm_.CommSend(code_ + cr);
        buffer_.Clear();
      }
      if (buffer_.Contains(kOnLine)) break;
      if (pumped.Idle()) WaitForKeyOrLine(tui_);
    }
    SwitchToEightBits();
    return AutoLogin();
  }

 private:
  // The service talks 8 data bits without parity. The line is closed and at
  // once opened again, so DTR drops only for as long as that takes.
  void SwitchToEightBits() {
    comm_.CommCloseHangUp();
    if (comm_.CommOpen(program_.eightBitSettings) != 0) {
      tui_.screen.Print("", true);
      EndOnOpenFailure(tui_, comm_, kReopenFailed);
    }
    comm_.CommSend(std::string(kCarriageReturn));
    buffer_.Clear();
    tui_.screen.Print("", true);
  }

  // The Galaxy login, answered from the configuration; the program ends
  // early where the configuration has no answer.
  Screen AutoLogin() {
    const std::string cr(kCarriageReturn);
    const ConfigValues& config = program_.config;
    for (;;) {
      const PumpStep pumped = PumpLine(tui_, comm_, buffer_);
      if (pumped.escape) return Screen::ExitProgram;
      if (pumped.lineGone) ReportLineGone(tui_, lineGoneTold_);
      if (buffer_.Contains(kGraphicsPrompt)) {
        comm_.CommSend("Y" + cr);
        buffer_.Clear();
        if (config.GalaxyUser.empty()) return Screen::ExitProgram;
      }
      if (buffer_.Contains(kHandlePrompt)) {
        comm_.CommSend(config.GalaxyUser + cr);
        buffer_.Clear();
        if (config.GalaxyPassword.empty()) return Screen::ExitProgram;
      }
      if (buffer_.Contains(kPasswordPrompt)) {
        comm_.CommSend(config.GalaxyPassword + cr);
        return Screen::ExitProgram;
      }
      if (pumped.Idle()) WaitForKeyOrLine(tui_);
    }
  }

  Program& program_;
  Tui& tui_;
  Comm& comm_;
  ResponseBuffer& buffer_;
  const std::string code_;
  bool lineGoneTold_ = false;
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
  screen.SetColor(7, 0);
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

  int16_t top = 5, left = 22, height = MenuHeight(menu.Count), width = 37, option = 0;
  int16_t count = menu.Count;
  POPLIST(program.tui, top, left, height, width, option, program.serviceChoice, menu.labels, count,
          program.pickList);
  if (program.serviceChoice == 0) return Screen::ExitProgram;
  return ServiceDialogue(program, program.serviceChoice).Run();
}

}  // namespace kestravo
