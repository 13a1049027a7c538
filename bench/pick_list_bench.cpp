// What one key costs the display in a long pick list (300 items, 20 visible
// lines, the dial menu's width): the cells that differ between the screens
// presented before and after the key, and the bytes the ANSI renderer writes
// to bring the terminal from one to the other, the screen's scrolls handed
// over as the terminal console does (so a scrolled interior can cost a
// terminal scroll rather than a repaint). The opening draw and the closing
// key are not counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "terminal/ansi_renderer.h"
#include "terminal/console.h"
#include "ui/pick_list.h"
#include "ui/tui.h"

namespace {

using kestravo::PcKey;
using kestravo::ScreenImage;

constexpr int kItems = 300;
constexpr int kVisible = 20;

// Hands out a fixed script of keys and measures each presented screen
// against the one before it.
class MeasuringConsole : public kestravo::Console {
 public:
  explicit MeasuringConsole(const std::vector<PcKey>& keys) : keys_(keys.begin(), keys.end()) {}

  void Present(const ScreenImage& image, int) override { Measure(image, {}); }
  // As the terminal console does it: the scrolls made since the last frame
  // handed to the renderer with the image.
  void PresentWithScrolls(const ScreenImage& image, int,
                          const kestravo::ScrollRecord& scrolls) override {
    scrolls.Since(scrollsShown_, steps_);
    scrollsShown_ = scrolls.Count();
    Measure(image, steps_);
  }
  PcKey PollKey() override { return WaitKey(); }
  PcKey WaitKey() override {
    if (keys_.empty()) return "\x1b";
    PcKey k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void WaitForActivity(int) override {}

  int64_t cells_ = 0, bytes_ = 0, measured_ = 0;

 private:
  void Measure(const ScreenImage& image, std::span<const kestravo::ScrollStep> steps) {
    out_.clear();
    kestravo::RenderFrame(shows_, image, {}, steps, out_);
    if (presented_) {
      for (size_t i = 0; i < image.cells.size(); ++i) cells_ += image.cells[i] != last_.cells[i];
      bytes_ += static_cast<int64_t>(out_.size());
      ++measured_;
    }
    last_ = image;
    presented_ = true;
  }

  std::deque<PcKey> keys_;
  kestravo::TerminalShows shows_;
  std::string out_;
  uint64_t scrollsShown_ = 0;
  std::vector<kestravo::ScrollStep> steps_;
  ScreenImage last_{};
  bool presented_ = false;
};

// Lines laid out like the dial menu's (name, number, city), the letters
// varying from line to line as real names do, so that a line moved by one
// row differs from the one it replaces.
std::vector<std::string> Table() {
  std::vector<std::string> table{""};
  uint32_t seed = 12345;
  auto letters = [&seed](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      s += static_cast<char>('A' + (seed >> 16) % 26);
    }
    return s;
  };
  for (int i = 1; i <= kItems; ++i) {
    std::string line = letters(20) + " BBS  " + std::to_string(5550000 + i * 37) + "  " +
                       letters(14) + "  " + std::to_string(100 + i);
    line.resize(60, ' ');
    table.push_back(line);
  }
  return table;
}

// Opens the list at `selection`, presses `key` `moves` times, then Esc.
void RunMoves(benchmark::State& state, int selection, const PcKey& key, int moves) {
  const std::vector<std::string> table = Table();
  std::vector<PcKey> keys(moves, key);
  keys.push_back("\x1b");
  int64_t cells = 0, bytes = 0, measured = 0;
  for (auto _ : state) {
    MeasuringConsole console(keys);
    kestravo::Tui tui(console);
    kestravo::PickListSettings settings;
    settings.words = {0x1F, 0x4F, 0, 2, 0, 0x1E, 2, 1};
    int16_t top = 1, left = 11, height = kVisible + 2, width = 59, option = 0;
    int16_t sel = static_cast<int16_t>(selection), count = kItems;
    kestravo::POPLIST(tui, top, left, height, width, option, sel, table, count, settings);
    cells += console.cells_;
    bytes += console.bytes_;
    measured += console.measured_;
  }
  state.counters["cells_per_key"] = static_cast<double>(cells) / static_cast<double>(measured);
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(measured);
  state.counters["keys"] =
      benchmark::Counter(static_cast<double>(measured), benchmark::Counter::kIsRate);
}

const PcKey kDown = kestravo::ExtendedKey(kestravo::kDownScan);
const PcKey kPgDn = kestravo::ExtendedKey(kestravo::kPgDnScan);

// From line 1 to line 20 of the first page: the bar moves, nothing scrolls.
void BM_DownWithinPage(benchmark::State& state) {
  RunMoves(state, 1, kDown, kVisible - 1);
}
// From the first page's last line down to item 300: every key scrolls.
void BM_DownPastEdge(benchmark::State& state) {
  RunMoves(state, kVisible, kDown, kItems - kVisible);
}
// Page by page from the top to the last page.
void BM_PageDown(benchmark::State& state) {
  RunMoves(state, 0, kPgDn, kItems / kVisible - 1);
}

BENCHMARK(BM_DownWithinPage);
BENCHMARK(BM_DownPastEdge);
BENCHMARK(BM_PageDown);

}  // namespace

BENCHMARK_MAIN();
