// How much the renderer writes and how long it takes: a frame that changes
// one cell should cost a handful of bytes, a full repaint far under a
// millisecond.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ansi_renderer.h"

namespace {

using kestravo::Cell;
using kestravo::RenderFrame;
using kestravo::RenderOptions;
using kestravo::ScreenImage;
using kestravo::TerminalShows;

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

}  // namespace

BENCHMARK_MAIN();
