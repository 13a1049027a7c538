#include "dialer/line_pump.h"

#include <algorithm>

namespace kestravo {
namespace {

constexpr char kBackspace = 8;
constexpr char kLineFeed = 10;
constexpr char kCursorLeft = 29;

}  // namespace

void AdaptReceivedText(std::string& text) {
  std::replace(text.begin(), text.end(), kBackspace, kCursorLeft);
  std::erase(text, kLineFeed);
}

PumpStep PumpLine(Tui& tui, Comm& comm, ResponseBuffer& buffer) {
  PumpStep step;
  step.key = tui.PollKey();
  if (step.key == kEscKey) {
    step.escape = true;
    return step;
  }
  if (!step.key.empty()) comm.CommSend(step.key);

  int16_t status = kCommDone;
  std::string text = comm.CommReceive(status);
  step.lineGone = comm.LineGone();
  if (status == kCommOverflow) {
    // The flush throws away the device's backlog as well.
    comm.CommFlush();
    step.received = true;
    return step;
  }
  if (text.empty()) return step;
  step.received = true;
  step.more = comm.LineMayHoldMore();
  AdaptReceivedText(text);
  tui.screen.Print(text);
  buffer.Append(text);
  return step;
}

void ReportLineGone(Tui& tui, bool& told) {
  if (told) return;
  told = true;
  TextScreen& screen = tui.screen;
  const uint8_t attr = screen.CurrentAttr();
  if (screen.CursorCol() != 1) screen.Print("", true);
  screen.SetColor(15, 4);
  screen.Print("The line has gone: the device hung up or was removed. Esc leaves.");
  screen.SetCurrentAttr(attr);
  screen.Print("", true);
}

void WaitForKeyOrLine(Tui& tui) {
  tui.Show();
  tui.console.WaitForActivity(-1);
}

}  // namespace kestravo
