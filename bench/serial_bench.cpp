// The serial line's cost: bytes per second from a pseudo-terminal's master
// through CommReceive, and the processor time the program uses while a
// sender paced at 115200 baud (11,520 bytes a second) talks to it, and while
// the line is quiet or gone. The receiver sits either in a bare poll() on the
// line or in the program's own wait (TerminalConsole::WaitForActivity, with
// a pseudo-terminal as the keyboard); processor time is the receiver's own
// (getrusage), and the voluntary context switches count its wake-ups.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "serial/comm.h"
#include "terminal/terminal.h"

namespace {

using kestravo::Comm;
using kestravo::LineSource;

int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

int64_t CpuUs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Times the receiver went to sleep in a wait and was woken again.
int64_t VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

struct PtyLine {
  PtyLine() {
    char name[128] = {};
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    close(slave);
    setenv("KESTRAVO_COM1", name, 1);
  }
  ~PtyLine() {
    if (master >= 0) close(master);
  }
  int master = -1;
};

// An 80 x 25 pseudo-terminal for the console's keyboard and screen. Nobody
// types on it; what the console writes (the take-over codes) stays in it.
struct KeyboardPty {
  KeyboardPty() {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
  }
  ~KeyboardPty() {
    close(slave);
    close(master);
  }
  int master = -1;
  int slave = -1;
};

// One pass of the program's wait on the line alone, then what a dialer loop
// does with it: the received text taken with CommReceive. Returns the bytes
// taken; `wakeups` counts the returns from poll().
size_t WaitAndReceive(Comm& comm, int timeoutMs, int64_t& wakeups) {
  LineSource& line = comm.Driver();
  pollfd watched{line.Fd(), line.Events(), 0};
  if (poll(&watched, 1, timeoutMs) > 0) line.OnReady(watched.revents);
  ++wakeups;
  int16_t status = 0;
  return comm.CommReceive(status).size();
}

bool OpenLine(benchmark::State& state, Comm& comm) {
  if (comm.CommOpen("COM1:,115200,N,8,1,NONE") == 0) return true;
  state.SkipWithError("the pseudo-terminal did not open");
  return false;
}

void BM_ReceiveThroughput(benchmark::State& state) {
  PtyLine pty;
  Comm comm;
  if (!OpenLine(state, comm)) return;
  const size_t chunk = static_cast<size_t>(state.range(0));
  const std::string data(chunk, 'x');
  int64_t wakeups = 0;
  for (auto _ : state) {
    if (write(pty.master, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      state.SkipWithError("write to the master failed");
      break;
    }
    size_t received = 0;
    while (received < chunk) received += WaitAndReceive(comm, 1000, wakeups);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk));
  comm.CommCloseHangUp();
}
BENCHMARK(BM_ReceiveThroughput)->Arg(64)->Arg(1024)->Arg(2048);

constexpr int64_t kBytesPerSecond = 11520;
constexpr int64_t kSeconds = 3;

// A writer process that sends `chunk`-byte pieces to the master at 11,520
// bytes a second for three seconds.
pid_t StartPacedWriter(int master, int64_t chunk) {
  const pid_t writer = fork();
  if (writer != 0) return writer;
  const std::string piece(static_cast<size_t>(chunk), 'y');
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const int64_t stepNs = 1000000000LL * chunk / kBytesPerSecond;
  for (int64_t sent = 0; sent < kBytesPerSecond * kSeconds; sent += chunk) {
    if (write(master, piece.data(), piece.size()) < 0) _exit(1);
    next.tv_nsec += stepNs;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  _exit(0);
}

void ReportCpu(benchmark::State& state, int64_t received, int64_t wakeups, int64_t cpuUs,
               int64_t wallUs) {
  state.counters["bytes"] = static_cast<double>(received);
  state.counters["wakeups"] = static_cast<double>(wakeups);
  state.counters["cpu_ms"] = static_cast<double>(cpuUs) / 1000.0;
  state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuUs) / static_cast<double>(wallUs);
  state.counters["cpu_us_per_wakeup"] =
      wakeups > 0 ? static_cast<double>(cpuUs) / static_cast<double>(wakeups) : 0.0;
}

// Runs the paced sender against `receiveOnce` (one wait and what it took, in
// bytes) until everything has arrived, and reports the receiver's processor
// time; the voluntary context switches count its wake-ups.
template <typename ReceiveOnce>
void MeasureAtLineRate(benchmark::State& state, int master, ReceiveOnce receiveOnce) {
  const int64_t total = kBytesPerSecond * kSeconds;
  const pid_t writer = StartPacedWriter(master, state.range(0));
  const int64_t startUs = NowUs();
  const int64_t startCpu = CpuUs();
  const int64_t startSwitches = VoluntarySwitches();
  const int64_t giveUpUs = startUs + (kSeconds + 2) * 1000000;
  int64_t received = 0;
  while (received < total && NowUs() < giveUpUs) received += receiveOnce();
  ReportCpu(state, received, VoluntarySwitches() - startSwitches, CpuUs() - startCpu,
            NowUs() - startUs);
  int childStatus = 0;
  waitpid(writer, &childStatus, 0);
}

// Three seconds of `waitOnce(timeoutMs)` with nothing arriving.
template <typename WaitOnce>
void MeasureIdle(benchmark::State& state, WaitOnce waitOnce) {
  const int64_t startUs = NowUs();
  const int64_t startCpu = CpuUs();
  const int64_t startSwitches = VoluntarySwitches();
  const int64_t endUs = startUs + 3000000;
  for (int64_t now = NowUs(); now < endUs; now = NowUs())
    waitOnce(static_cast<int>((endUs - now + 999) / 1000));
  const int64_t cpu = CpuUs() - startCpu;
  state.counters["wakeups"] = static_cast<double>(VoluntarySwitches() - startSwitches);
  state.counters["cpu_ms"] = static_cast<double>(cpu) / 1000.0;
  state.counters["cpu_percent"] =
      100.0 * static_cast<double>(cpu) / static_cast<double>(NowUs() - startUs);
}

// The sender at line rate, in pieces of 16 bytes (what a UART's FIFO hands
// over at once) or 1 (the worst case: one wake-up per byte); the receiver
// waits in poll() and takes the text with CommReceive.
void BM_CpuAtLineRate(benchmark::State& state) {
  for (auto _ : state) {
    PtyLine pty;
    Comm comm;
    if (!OpenLine(state, comm)) return;
    int64_t polls = 0;
    MeasureAtLineRate(state, pty.master,
                      [&] { return static_cast<int64_t>(WaitAndReceive(comm, 100, polls)); });
    comm.CommCloseHangUp();
  }
}
BENCHMARK(BM_CpuAtLineRate)->Arg(16)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor to compare with: the same sender, and a receiver that does
// nothing but poll() and read() on the raw device.
void BM_CpuAtLineRateBareReads(benchmark::State& state) {
  for (auto _ : state) {
    PtyLine pty;
    Comm comm;
    if (!OpenLine(state, comm)) return;
    const int fd = comm.Driver().Fd();
    MeasureAtLineRate(state, pty.master, [fd]() -> int64_t {
      char buffer[512];
      pollfd watched{fd, POLLIN, 0};
      if (poll(&watched, 1, 100) <= 0) return 0;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      return n > 0 ? n : 0;
    });
    comm.CommCloseHangUp();
  }
}
BENCHMARK(BM_CpuAtLineRateBareReads)->Arg(16)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same sender, received the way the dialer does it: the program's one
// wait over the keyboard and the line (WaitForActivity), then CommReceive.
void BM_CpuAtLineRateThroughTheWait(benchmark::State& state) {
  for (auto _ : state) {
    KeyboardPty keyboard;
    kestravo::TerminalConsole console(keyboard.slave, keyboard.slave);
    if (!console.Start(nullptr)) {
      state.SkipWithError("the console did not start on the pseudo-terminal");
      return;
    }
    PtyLine pty;
    Comm comm;
    comm.AttachConsole(&console);
    if (!OpenLine(state, comm)) return;
    MeasureAtLineRate(state, pty.master, [&] {
      console.WaitForActivity(100);
      int16_t status = 0;
      return static_cast<int64_t>(comm.CommReceive(status).size());
    });
    comm.CommCloseHangUp();
    comm.AttachConsole(nullptr);
    console.Restore();
  }
}
BENCHMARK(BM_CpuAtLineRateThroughTheWait)
    ->Arg(16)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Three seconds in the program's wait with the port open and quiet.
void BM_CpuIdleThroughTheWait(benchmark::State& state) {
  for (auto _ : state) {
    KeyboardPty keyboard;
    kestravo::TerminalConsole console(keyboard.slave, keyboard.slave);
    if (!console.Start(nullptr)) {
      state.SkipWithError("the console did not start on the pseudo-terminal");
      return;
    }
    PtyLine pty;
    Comm comm;
    comm.AttachConsole(&console);
    if (!OpenLine(state, comm)) return;
    MeasureIdle(state, [&](int timeoutMs) {
      console.WaitForActivity(timeoutMs);
      int16_t status = 0;
      comm.CommReceive(status);
    });
    comm.CommCloseKeepLine();
    comm.AttachConsole(nullptr);
    console.Restore();
  }
}
BENCHMARK(BM_CpuIdleThroughTheWait)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three seconds in the wait with the port open and nothing arriving, and
// with the other end of the line gone (it must not wake the wait again).
void BM_CpuIdle(benchmark::State& state) {
  const bool lineGone = state.range(0) != 0;
  for (auto _ : state) {
    PtyLine pty;
    Comm comm;
    if (!OpenLine(state, comm)) return;
    if (lineGone) {
      close(pty.master);
      pty.master = -1;
    }
    int64_t polls = 0;
    MeasureIdle(state, [&](int timeoutMs) { WaitAndReceive(comm, timeoutMs, polls); });
    comm.CommCloseKeepLine();
  }
}
BENCHMARK(BM_CpuIdle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
