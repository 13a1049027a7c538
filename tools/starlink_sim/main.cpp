// starlink_sim: the Starlink packet network at the far end of one serial
// line, so that the dialer can be tried, shown and tested without a network
// or a cable. It plays the network's login, its outdial ports and its
// services menu, and logs every byte both ways.
//
// Its contract is the manual page, man/starlink_sim.1: the command line,
// every text the network sends, the scenario file, the log and the exit
// status. The dialer's end-to-end tests rely on all of it; change the page
// with the code, and none of it lightly. A test holds the page to the
// option table (options.h) and to the network's texts (texts.h).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "starlink_sim/line.h"
#include "starlink_sim/log_writer.h"
#include "starlink_sim/network.h"
#include "starlink_sim/options.h"
#include "starlink_sim/scenario.h"
#include "starlink_sim/texts.h"

namespace starlink_sim {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// The one thing a signal handler may touch.
int gSignalPipe = -1;

extern "C" void OnSignal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  if (write(gSignalPipe, &byte, 1) < 0) {
    // The pipe is full: a signal is already waiting to be seen.
  }
  errno = saved;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the scenario " + path + ": " + std::strerror(errno);
    return false;
  }
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "cannot read the scenario " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// The link to the slave, replaced whole: a reader never finds it missing
// or half made.
bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
  const std::string temporary = link + ".tmp" + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    error = "cannot make the link " + temporary + ": " + std::strerror(errno);
    return false;
  }
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    error = "cannot make the link " + link + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Removes the link only while it is still ours.
void RemoveLink(const std::string& link, const std::string& target) {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n > 0 && std::string_view(buffer.data(), static_cast<size_t>(n)) == target)
    unlink(link.c_str());
}

// The signals that end the simulator arrive as bytes on `readFd`, so that
// the one wait sees them.
bool WatchSignals(int& readFd, std::string& error) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return false;
  }
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  gSignalPipe = fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  readFd = fds[0];
  return true;
}

const char* SignalName(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

class Simulator {
 public:
  Simulator(const Options& options, const Scenario& scenario, Line& line, LogWriter& log,
            int signalFd)
      : options_(options),
        line_(line),
        log_(log),
        signalFd_(signalFd),
        network_(scenario, {options.user, options.password}, options.prompt, options.board) {}

  // Runs until a signal or the line's end; the reason goes to the log and
  // the status is returned.
  int Run(int64_t startMs);

 private:
  struct Ending {
    const char* reason;  // for the log's "exit" line
    int status;
  };
  // Logs the start and the line's settings, starts the network and makes
  // the link to the line; false, said on stderr, when the link cannot be
  // made.
  bool Start(int64_t startMs);
  // What the one wait watches: the signals; a pseudo-terminal's watch on
  // its far end; and last the line, with `watchLine`. While the slave is
  // closed the master reports a hang-up on every poll: the line is left out
  // then, and the watch says when the slave is back.
  std::vector<pollfd> Watched(bool watchLine) const;
  // How long the wait may last: until the network's next doing or the
  // deadline for a reopening, whichever comes first; -1 for neither.
  int WaitMs(int64_t nowMs) const;
  // What a wake-up brings: the far end's openings and closings, what the
  // line has read, the network's doings and what they send.
  void Pass(bool watchedLine, short lineEvents, int64_t nowMs);
  // A pseudo-terminal's openings and closings, those the watch reported and
  // a hang-up the line reported without it.
  void TakeFarEndChanges(bool watchedLine, short lineEvents, int64_t nowMs);
  // After a pass: why the run ends (a failure said on stderr), if it does.
  std::optional<Ending> Ended(int64_t nowMs) const;
  void Perform(int64_t nowMs);
  void ReadLine(int64_t nowMs);
  // Takes the far end's openings and closings, and with `noteSettings` logs
  // settings it changed before them.
  void Settle(bool noteSettings, int64_t nowMs);
  void OnClosed(bool drainFirst, int64_t nowMs);
  void OnOpened(int64_t nowMs);
  void NoteSettings(const LineSettings& settings, bool always, int64_t nowMs);
  int End(const std::string& reason, int status, int64_t nowMs);

  const Options& options_;
  Line& line_;
  LogWriter& log_;
  const int signalFd_;
  Network network_;
  std::deque<Output> pending_;  // done in order; a write the line did not take waits
  LineSettings lastSettings_;
  bool haveSettings_ = false;
  int64_t reopenDeadline_ = -1;
  bool lineLost_ = false;
};

int Simulator::Run(int64_t startMs) {
  if (!Start(startMs)) return End("link failed", kExitRefused, NowMs());
  for (;;) {
    const bool watchLine = line_.FarEndOpen();
    std::vector<pollfd> watched = Watched(watchLine);
    if (poll(watched.data(), watched.size(), WaitMs(NowMs())) < 0 && errno != EINTR) {
      std::fprintf(stderr, "starlink_sim: cannot wait on the line: %s\n", std::strerror(errno));
      return End("line lost", kExitRefused, NowMs());
    }
    const int64_t now = NowMs();
    unsigned char signalNumber = 0;
    if (read(signalFd_, &signalNumber, 1) == 1)
      return End(std::string("signal ") + SignalName(signalNumber), kExitDone, now);
    Pass(watchLine, watchLine ? watched.back().revents : 0, now);
    if (const std::optional<Ending> ending = Ended(now))
      return End(ending->reason, ending->status, now);
  }
}

bool Simulator::Start(int64_t startMs) {
  log_.Event("start line " + line_.Path(), startMs);
  LineSettings settings;
  if (line_.ReadSettings(settings)) NoteSettings(settings, true, startMs);
  network_.Start(startMs);
  Perform(startMs);
  if (!options_.ptyLink.empty()) {
    std::string error;
    if (!MakeLink(options_.ptyLink, line_.Path(), error)) {
      std::fprintf(stderr, "starlink_sim: %s\n", error.c_str());
      return false;
    }
  }
  std::printf("starlink_sim: line %s\n", line_.Path().c_str());
  std::fflush(stdout);
  return true;
}

std::vector<pollfd> Simulator::Watched(bool watchLine) const {
  std::vector<pollfd> watched;
  watched.push_back({signalFd_, POLLIN, 0});
  if (line_.IsPty()) watched.push_back({line_.WatchFd(), POLLIN, 0});
  if (watchLine) {
    const bool writing = !pending_.empty() && pending_.front().kind == Output::Kind::Send;
    watched.push_back({line_.Fd(), static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0});
  }
  return watched;
}

int Simulator::WaitMs(int64_t nowMs) const {
  int64_t wakeAt = network_.NextDueMs();
  if (reopenDeadline_ >= 0 && (wakeAt < 0 || reopenDeadline_ < wakeAt)) wakeAt = reopenDeadline_;
  return wakeAt < 0 ? -1 : static_cast<int>(wakeAt > nowMs ? wakeAt - nowMs : 0);
}

void Simulator::Pass(bool watchedLine, short lineEvents, int64_t nowMs) {
  if (line_.IsPty()) TakeFarEndChanges(watchedLine, lineEvents, nowMs);
  if (line_.FarEndOpen()) ReadLine(nowMs);
  // Settings changed after what was read.
  if (line_.IsPty()) Settle(line_.FarEndOpen(), nowMs);
  network_.Advance(nowMs);
  Perform(nowMs);
}

void Simulator::TakeFarEndChanges(bool watchedLine, short lineEvents, int64_t nowMs) {
  Settle(watchedLine, nowMs);
  if (!watchedLine || !line_.FarEndOpen() || (lineEvents & POLLHUP) == 0) return;
  // A hang-up the watch did not report (its queue overflowed): checked
  // afresh, so that a stale report from before a reopening is not taken
  // for one.
  Settle(false, nowMs);
  if (line_.FarEndOpen() && line_.HangUpNow()) {
    line_.MarkClosed();
    OnClosed(true, nowMs);
  }
}

std::optional<Simulator::Ending> Simulator::Ended(int64_t nowMs) const {
  if (lineLost_) {
    std::fprintf(stderr, "starlink_sim: the line %s went away; check the device and its cable\n",
                 line_.Path().c_str());
    return Ending{"line lost", kExitRefused};
  }
  if (!log_.Healthy()) {
    std::fprintf(stderr, "starlink_sim: %s; free some room or name another --log\n",
                 log_.Error().c_str());
    return Ending{"log failed", kExitRefused};
  }
  if (reopenDeadline_ >= 0 && nowMs >= reopenDeadline_)
    return Ending{"line not reopened", kExitDone};
  return std::nullopt;
}

void Simulator::Perform(int64_t nowMs) {
  for (Output& output : network_.TakeOutputs()) pending_.push_back(std::move(output));
  while (!pending_.empty()) {
    Output& next = pending_.front();
    if (next.kind == Output::Kind::Event) {
      log_.Event(next.text, nowMs);
      pending_.pop_front();
      continue;
    }
    const ssize_t n = write(line_.Fd(), next.text.data(), next.text.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n < 0) {
      // A pseudo-terminal takes writes while its slave is closed; a device
      // that refuses one has gone.
      if (!line_.IsPty()) lineLost_ = true;
      pending_.pop_front();
      continue;
    }
    log_.Sent(std::string_view(next.text).substr(0, static_cast<size_t>(n)), nowMs);
    if (static_cast<size_t>(n) < next.text.size()) {
      next.text.erase(0, static_cast<size_t>(n));
      return;
    }
    pending_.pop_front();
  }
}

void Simulator::ReadLine(int64_t nowMs) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(line_.Fd(), buffer.data(), buffer.size());
    if (n > 0) {
      std::string_view bytes(buffer.data(), static_cast<size_t>(n));
      log_.Received(bytes, nowMs);
      if (line_.IsPty()) {
        network_.Receive(bytes, nowMs);
      } else {
        // A dialer that talks to the network with 7 data bits and parity
        // reaches this 8-bit line with the parity in the top bit.
        std::string seven(bytes);
        for (char& c : seven) c = static_cast<char>(c & 0x7f);
        network_.Receive(seven, nowMs);
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // A pseudo-terminal's master reads EIO once its slave is closed and
    // drained; a device that does has gone.
    if (!line_.IsPty()) lineLost_ = true;
    return;
  }
}

void Simulator::Settle(bool noteSettings, int64_t nowMs) {
  // The settings are read before the watch: when they are a new opening's,
  // that opening is already in the watch, and they are logged with it.
  LineSettings settings;
  const bool read = noteSettings && line_.ReadSettings(settings);
  const std::vector<Line::Change> changes = line_.TakeChanges();
  bool reopened = false;
  for (Line::Change change : changes) reopened |= change == Line::Change::Opened;
  if (read && !reopened) NoteSettings(settings, false, nowMs);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (changes[i] == Line::Change::Opened) {
      OnOpened(nowMs);
    } else {
      // What the far end wrote before it closed is read first, unless it
      // has opened the line again already: what waits is then as likely to
      // be from the new opening.
      OnClosed(i + 1 == changes.size(), nowMs);
    }
  }
}

void Simulator::OnClosed(bool drainFirst, int64_t nowMs) {
  if (drainFirst) ReadLine(nowMs);
  LineSettings settings;
  const bool known = line_.ReadSettings(settings);
  log_.Event(std::string("closed hupcl=") + (known && settings.hupcl ? "on" : "off"), nowMs);
  network_.LineClosed();
  reopenDeadline_ = nowMs + options_.reopenWaitMs;
}

void Simulator::OnOpened(int64_t nowMs) {
  log_.Event("opened", nowMs);
  LineSettings settings;
  if (line_.ReadSettings(settings)) NoteSettings(settings, true, nowMs);
  reopenDeadline_ = -1;
}

void Simulator::NoteSettings(const LineSettings& settings, bool always, int64_t nowMs) {
  if (always || !haveSettings_ || !(settings == lastSettings_))
    log_.Event("settings " + Describe(settings), nowMs);
  lastSettings_ = settings;
  haveSettings_ = true;
}

int Simulator::End(const std::string& reason, int status, int64_t nowMs) {
  log_.Event("exit " + reason, nowMs);
  log_.Close();
  if (!options_.ptyLink.empty()) RemoveLink(options_.ptyLink, line_.Path());
  line_.Close();
  return status;
}

int Main(int argc, char** argv) {
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, options, error)) {
    case Parsed::Help:
      std::fputs(Usage().c_str(), stdout);
      return 0;
    case Parsed::Version:
      std::puts("starlink_sim " KESTRAVO_VERSION);
      return 0;
    case Parsed::Wrong:
      std::fprintf(stderr, "starlink_sim: %s\n%s", error.c_str(), Usage().c_str());
      return kExitUsage;
    case Parsed::Run:
      break;
  }

  Scenario scenario;
  if (!options.scenarioFile.empty()) {
    std::string text;
    if (!ReadWholeFile(options.scenarioFile, text, error) ||
        !ParseScenario(text, options.scenarioFile, scenario, error)) {
      std::fprintf(stderr, "starlink_sim: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (!options.ptyLink.empty()) {
    struct stat st {};
    if (lstat(options.ptyLink.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      std::fprintf(stderr,
                   "starlink_sim: %s exists and is not a symbolic link; remove it or name "
                   "another --pty-link\n",
                   options.ptyLink.c_str());
      return kExitUsage;
    }
  }

  int signalFd = -1;
  if (!WatchSignals(signalFd, error)) {
    std::fprintf(stderr, "starlink_sim: %s\n", error.c_str());
    return kExitRefused;
  }
  const int64_t startMs = NowMs();
  LogWriter log;
  if (!options.logFile.empty() && !log.Open(options.logFile, startMs, error)) {
    std::fprintf(stderr, "starlink_sim: %s\n", error.c_str());
    return kExitRefused;
  }
  Line line;
  const bool opened = options.device.empty()
                          ? line.OpenPty(options.speed, error)
                          : line.OpenDevice(options.device, options.speed, error);
  if (!opened) {
    std::fprintf(stderr, "starlink_sim: %s; %s\n", error.c_str(),
                 options.device.empty()
                     ? "the system has no pseudo-terminal to spare (is /dev/pts mounted?)"
                     : "check the device's name and that you may use it (the dialout group)");
    return kExitRefused;
  }
  Simulator simulator(options, scenario, line, log, signalFd);
  return simulator.Run(startMs);
}

}  // namespace
}  // namespace starlink_sim

int main(int argc, char** argv) {
  return starlink_sim::Main(argc, argv);
}
