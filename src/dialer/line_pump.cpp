/*
 * Carries typed keys to the line and received text to the screen and the response buffer, one step
 * per call; the caller loops, and blocks in WaitForKeyOrLine once a step reports Idle. Typed keys
 * and the dialer's own texts take separate send paths, but both treat a short count from CommSend
 * as a stalled line and word their notices from the same opening. Apart from the caller's `told`
 * flag, nothing is remembered here between calls.
 */
#include "dialer/line_pump.h"

#include <algorithm>
#include <string>

namespace kestravo {
namespace {

// A notice of the dialer's own, on a line by itself in bright white on red;
// the colours are put back after it.
void PrintNotice(Tui& tui, const std::string& text) {
  TextScreen& screen = tui.screen;
  const uint8_t attr = screen.CurrentAttr();
  if (screen.CursorCol() != 1) screen.Print("", true);
  screen.SetColor(kWhite, kRed);
  screen.Print(text);
  screen.SetCurrentAttr(attr);
  screen.Print("", true);
}

std::string StalledFor() {
  return "The line took nothing for " + std::to_string(kTransmitTimeOutMs / 1000) + " s: ";
}

// 0 means only the key being sent was lost; 1 gives "1 key typed ahead was dropped", 3 gives "3
// keys typed ahead were dropped". The count leaves out the unsent key itself.
std::string DroppedNotice(int dropped) {
  const std::string stalled = StalledFor();
  if (dropped == 0) return stalled + "the key was not sent. Esc leaves.";
  return stalled + std::to_string(dropped) + (dropped == 1 ? " key" : " keys") + " typed ahead " +
         (dropped == 1 ? "was" : "were") + " dropped. Esc leaves.";
}

}  // namespace

void AdaptReceivedText(std::string& text) {
  std::replace(text.begin(), text.end(), kBackspaceChar, kCursorLeftChar);
  std::erase(text, kLineFeedChar);
}

void SendTypedKey(Tui& tui, Comm& comm, const PcKey& key) {
  const int16_t sent = comm.CommSend(key);
  if (sent == static_cast<int16_t>(key.size()) || sent == kCommNotOpen) return;
  // A line that has gone takes nothing either, and says so itself.
  if (comm.LineGone()) return;
  // Asked before the queue is emptied; with an Esc waiting the keys are still dropped, but no
  // notice is printed.
  const bool leaving = tui.console.EscTyped();
  const int dropped = tui.console.DropTypedAhead();
  if (!leaving) PrintNotice(tui, DroppedNotice(dropped));
}

bool SendDialerText(Tui& tui, Comm& comm, const std::string& text, TellUntaken tell) {
  const int16_t sent = comm.CommSend(text);
  // A port that is not open also returns true, so false means a short send on an open one.
  if (sent == static_cast<int16_t>(text.size()) || sent == kCommNotOpen) return true;
  if (tell == TellUntaken::Now) TellTextNotTaken(tui, comm);
  return false;
}

void TellTextNotTaken(Tui& tui, Comm& comm) {
  // The state is checked at the moment of telling, so a notice put off with Later is not printed
  // if the line has gone since.
  if (!comm.IsOpen() || comm.LineGone() || tui.console.EscTyped()) return;
  PrintNotice(tui, StalledFor() + "the dialer's text did not all go out. Esc leaves.");
}

PumpStep PumpLine(Tui& tui, Comm& comm, ResponseBuffer& buffer, std::string* sent) {
  // Cleared before any return, so a step ended by Esc or an overflow does not leave the previous
  // step's text here.
  if (sent != nullptr) sent->clear();
  PumpStep step;
  step.key = tui.PollKey();
  if (step.key == kEscKey) {
    step.escape = true;
    return step;
  }
  if (!step.key.empty()) SendTypedKey(tui, comm, step.key);

  int16_t status = kCommDone;
  std::string text = comm.CommReceive(status);
  step.lineGone = comm.LineGone();
  for (std::string note = comm.TakeLineNote(); !note.empty(); note = comm.TakeLineNote())
    PrintNotice(tui, note);
  // `more` stays false on this path, so without a key the step counts as Idle although `received`
  // is set.
  if (status == kCommOverflow) {
    // The flush throws away the device's backlog as well.
    comm.CommFlush();
    step.received = true;
    return step;
  }
  if (text.empty()) return step;
  step.received = true;
  step.more = comm.LineMayHoldMore();
  // Copied before AdaptReceivedText changes `text` in place: "AB\r\n" stays four characters here,
  // while the screen and buffer get three. LineOfWordOnward relies on line feeds being the only
  // difference in length.
  if (sent != nullptr) sent->assign(text);
  AdaptReceivedText(text);
  tui.screen.Print(text);
  buffer.Append(text);
  return step;
}

[[gnu::cold]] void ReportLineGone(Tui& tui, const Comm& comm, bool& told) {
  if (told) return;
  told = true;
  PrintNotice(tui, "The line has gone: " + comm.LineGoneText() + ". Esc leaves.");
}

// Show comes before the wait, or text printed by the last step could stay unseen for as long as it
// blocks.
void WaitForKeyOrLine(Tui& tui) {
  tui.Show();
  tui.console.WaitForActivity(-1);
}

}  // namespace kestravo
