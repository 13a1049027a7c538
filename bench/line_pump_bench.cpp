// The dialer's terminal step at full speed: PumpLine taking 2000 bytes from
// the line, printing them and appending them to the response buffer, then a
// search for every word the dial sequence and the services dialogue look for,
// over a stream that never holds them. Bytes per second of processor time;
// the buffer either cleared after every step (as a prompt would) or never
// (it fills to its limit and must stay as cheap), and for comparison a
// search of the whole buffer each time.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "dialer/line_pump.h"
#include "dialer/login_texts.h"
#include "serial/comm.h"
#include "support/fake_serial_port.h"
#include "support/scripted_console.h"

namespace {

using namespace kestravo;

// 2000 bytes of text a BBS might send, none of it a response word.
std::string Chunk() {
  const std::string line = "the quick brown fox jumps over the lazy dog 0123456789 -- ";
  std::string text;
  while (text.size() < 1998) text += line.substr(0, std::min(line.size(), 1998 - text.size()));
  return text + "\r\n";
}

enum class Search { Incremental, IncrementalNeverCleared, WholeBuffer };

// With `keepSent`, as the dialer's waits pump: each step's text kept as the
// line sent it too, for the words that end a wait.
void Pump(benchmark::State& state, Search search, bool keepSent = false) {
  test::ScriptedConsole console;
  Tui tui(console);
  test::FakeSerialPort port;
  Comm comm(port);
  comm.CommOpen("COM1:,2400,E,7,1,NONE");
  ResponseBuffer buffer;
  const std::string chunk = Chunk();
  size_t found = 0;
  std::string sent;
  for (auto _ : state) {
    port.Arrive(chunk);
    PumpLine(tui, comm, buffer, keepSent ? &sent : nullptr);
    for (std::string_view word : kNetworkWords) {
      if (search == Search::WholeBuffer) {
        found += buffer.Text().find(word) != std::string_view::npos;
      } else {
        found += buffer.Contains(word);
      }
    }
    if (search == Search::Incremental) buffer.Clear();
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
  state.counters["buffer"] = static_cast<double>(buffer.Size());
}

void BM_PumpAndSearch_Cleared(benchmark::State& s) {
  Pump(s, Search::Incremental);
}
void BM_PumpAndSearch_NeverCleared(benchmark::State& s) {
  Pump(s, Search::IncrementalNeverCleared);
}
void BM_PumpAndSearch_ClearedKeepingTheSentText(benchmark::State& s) {
  Pump(s, Search::Incremental, true);
}
void BM_PumpAndSearch_WholeBufferEachTime(benchmark::State& s) {
  Pump(s, Search::WholeBuffer);
}

BENCHMARK(BM_PumpAndSearch_Cleared);
BENCHMARK(BM_PumpAndSearch_ClearedKeepingTheSentText);
BENCHMARK(BM_PumpAndSearch_NeverCleared);
BENCHMARK(BM_PumpAndSearch_WholeBufferEachTime);

}  // namespace

BENCHMARK_MAIN();
