// How much the renderer writes and how long it takes: a frame that changes
// one cell should cost a handful of bytes, a full repaint far under a
// millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/ansi_renderer.h"
#include "ui/text_screen.h"

namespace {

using kestravo::Cell;
using kestravo::RenderFrame;
using kestravo::RenderOptions;
using kestravo::ScreenImage;
using kestravo::ScrollStep;
using kestravo::TerminalShows;
using kestravo::TextScreen;

// A busy screen: frames, text and several colours, like a list over the title.
ScreenImage BusyImage() {
  ScreenImage image;
  for (int r = 1; r <= kestravo::kScreenRows; ++r)
    for (int c = 1; c <= kestravo::kScreenCols; ++c)
      image.At(r, c) = Cell{static_cast<uint8_t>(c % 5 == 0 ? 205 : 'A' + (r * c) % 26),
                            static_cast<uint8_t>(r < 12   ? 0x1F
                                                 : c < 40 ? 0x4F
                                                          : 0x0A)};
  image.cursorRow = 12;
  image.cursorCol = 30;
  return image;
}

void BM_OneCellChanged(benchmark::State& state) {
  ScreenImage a = BusyImage();
  ScreenImage b = a;
  b.At(12, 41) = Cell{'#', 0x4F};
  TerminalShows shows;
  std::string out;
  RenderFrame(shows, a, RenderOptions{}, out);
  size_t bytes = 0;
  bool toB = true;
  for (auto _ : state) {
    out.clear();
    RenderFrame(shows, toB ? b : a, RenderOptions{}, out);
    bytes = out.size();
    toB = !toB;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCellChanged);

void BM_FullRepaint(benchmark::State& state) {
  const ScreenImage image = BusyImage();
  TerminalShows shows;
  std::string out;
  RenderOptions options;
  options.utf8 = state.range(0) != 0;
  options.fullRepaint = true;
  for (auto _ : state) {
    out.clear();
    RenderFrame(shows, image, options, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_NothingChanged(benchmark::State& state) {
  const ScreenImage image = BusyImage();
  TerminalShows shows;
  std::string out;
  RenderFrame(shows, image, RenderOptions{}, out);
  for (auto _ : state) {
    out.clear();
    RenderFrame(shows, image, RenderOptions{}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NothingChanged);

// The dialer showing the line: `state.range(0)` bytes of 78-character lines
// ended by CR are printed, then one frame is rendered with the scrolls they
// made, the way the terminal console presents them. 12 bytes is what one
// wake-up brings at 115200 baud, 115 what a 10 ms rest brings, 2048 a full
// receive ring in a flood (more scrolls than the record keeps).
void BM_LineText(benchmark::State& state) {
  const size_t perFrame = static_cast<size_t>(state.range(0));
  // Letters from a small congruential sequence, so that no two rows of a
  // screenful are alike.
  std::string text;
  uint32_t seed = 1;
  for (int line = 0; line < 97; ++line) {
    for (int c = 0; c < 78; ++c) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char>('a' + (seed >> 16) % 26);
    }
    text += '\r';
  }
  TextScreen screen;
  screen.SetColor(kestravo::kLightGray, kestravo::kBlue);
  screen.Clear();
  TerminalShows shows;
  std::string out;
  RenderFrame(shows, screen.Image(), RenderOptions{}, out);
  uint64_t scrollsShown = screen.Scrolls().Count();
  std::vector<ScrollStep> scrolls;
  size_t at = 0;
  size_t bytes = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t n = 0; n < perFrame; ++n) {
      screen.Print(std::string_view(&text[at], 1));
      at = (at + 1) % text.size();
    }
    screen.Scrolls().Since(scrollsShown, scrolls);
    scrollsShown = screen.Scrolls().Count();
    out.clear();
    RenderFrame(shows, screen.Image(), RenderOptions{}, scrolls, out);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_LineText)->Arg(12)->Arg(115)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
