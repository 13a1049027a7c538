// The line's bytes on the user's terminal: whatever the serial line sends
// goes through PumpLine onto the text screen, and the renderer brings the
// terminal to it after each step. A terminal model replays the renderer's
// output: it must show the screen's cells and colours exactly, and it must
// meet nothing but the renderer's own sequences, so that no byte from the
// line ever reaches the terminal as a control (ESC, CSI, OSC, C1, a UTF-8
// overlong form).
//
// The input: a first byte (bit 0 UTF-8 or ASCII look-alikes, bit 1 the
// cursor shown), then steps of a length byte and that many received bytes;
// a length byte with its top bit set also lets the driver take what has
// arrived before the step, as the one wait would, so the ring can overflow.

#include <string>
#include <vector>

#include "dialer/line_pump.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "serial/comm.h"
#include "support/fake_serial_port.h"
#include "support/terminal_model.h"
#include "terminal/ansi_renderer.h"
#include "terminal/console.h"
#include "terminal/cp437.h"
#include "ui/tui.h"

namespace kestravo::fuzz {
namespace {

constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// No keys, nothing shown: the check renders itself.
class QuietConsole : public Console {
 public:
  void Present(const ScreenImage&, int) override {}
  PcKey PollKey() override { return {}; }
  PcKey WaitKey() override { return kEscKey; }
  void WaitForActivity(int) override {}
};

// The terminal model shows what the screen holds, cell for cell.
bool Matches(const test::TerminalModel& model, const ScreenImage& image, bool utf8,
             std::string& difference) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& cell = image.At(r, c);
      const test::ModelCell& shown = model.At(r, c);
      const char32_t ch =
          utf8 ? kCp437ToUnicode[cell.ch] : static_cast<char32_t>(kCp437ToAscii[cell.ch]);
      const int foreground = ((cell.attr & 0x08) != 0 ? 8 : 0) + kPcToAnsi[cell.attr & 0x07];
      const int background = kPcToAnsi[(cell.attr >> 4) & 0x07];
      const bool blink = (cell.attr & 0x80) != 0;
      // A blank shows its background only: its colour and blinking are not seen.
      const bool blank = ch == U' ';
      if (shown.ch != ch || shown.background != background ||
          (!blank && (shown.foreground != foreground || shown.blink != blink))) {
        difference = "row " + std::to_string(r) + " column " + std::to_string(c);
        return false;
      }
    }
  }
  if (image.cursorVisible &&
      (model.CursorRow() != image.cursorRow || model.CursorCol() != image.cursorCol)) {
    difference = "the cursor";
    return false;
  }
  if (model.CursorVisible() != image.cursorVisible) {
    difference = "the cursor's visibility";
    return false;
  }
  return true;
}

}  // namespace

int CheckLinePath(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  const bool utf8 = (setup & 1) != 0;

  QuietConsole console;
  Tui tui(console);
  test::FakeSerialPort port;
  Comm comm(port);
  if (!KESTRAVO_CHECK(comm.CommOpen("COM1:,2400,E,7,1,NONE") == 0, "the line did not open"))
    return 0;
  ResponseBuffer buffer;
  tui.screen.SetColor(kLightGray, kBlue);
  tui.screen.Clear();
  tui.screen.ShowCursor((setup & 2) != 0);

  TerminalShows shows;
  RenderOptions options;
  options.utf8 = utf8;
  test::TerminalModel model(utf8);
  uint64_t scrollsShown = 0;
  std::vector<ScrollStep> scrolls;
  std::string frame;
  std::string received;
  int steps = 0;
  while (!in.Empty() && steps++ < 64) {
    const uint8_t length = in.Byte();
    if ((length & 0x80) != 0) comm.Driver().ReceiveHandler();
    const std::string_view bytes = in.Take(length & 0x7F);
    received.append(bytes);
    port.Arrive(bytes);
    PumpLine(tui, comm, buffer);

    tui.screen.Scrolls().Since(scrollsShown, scrolls);
    scrollsShown = tui.screen.Scrolls().Count();
    frame.clear();
    RenderFrame(shows, tui.screen.Image(), options, scrolls, frame);
    if (!KESTRAVO_CHECK(model.Feed(frame), "the terminal met " + model.Fault() + " in " +
                                               Printable(frame) + " after " + Printable(received)))
      return 0;
    std::string difference;
    if (!KESTRAVO_CHECK(
            Matches(model, tui.screen.Image(), utf8, difference),
            "the terminal shows another " + difference + " after " + Printable(received)))
      return 0;
  }
  // Every byte but NUL is in the buffer or was lost to an overflow; never
  // more than arrived.
  KESTRAVO_CHECK(buffer.Size() <= received.size(), "the buffer holds more than arrived");
  return 0;
}

}  // namespace kestravo::fuzz
