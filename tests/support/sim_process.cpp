/*
 * Spawns the simulator with its output on two non-blocking pipes, reads standard output until the
 * line is announced, and later signals and reaps the child. A pid_ above zero marks a child that
 * still has to be reaped, so Running() stays true for one that has ended but not been waited for.
 * Stop sends its signal and leaves the reaping to WaitForExit, whose Collect stores the status and
 * takes what is left in the pipes. The pipes' read ends stay open after that, until the next Start
 * or the destructor.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace kestravo::test {
namespace {

constexpr char kLineLead[] = "starlink_sim: line ";

// Clamped at zero because poll takes a negative timeout as waiting for ever.
int64_t MsLeft(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? left.count() : 0;
}

// Appends what `fd` holds now; false at its end.
bool ReadAvailable(int fd, std::string& into) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty but still has a writer. A read of zero bytes (all writers
    // gone) and any other error both give false. The descriptor must be non-blocking, or the loop
    // would hang here.
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

SimProcess::~SimProcess() {
  if (Running()) Stop(SIGKILL, 10000);
  if (stdoutFd_ >= 0) close(stdoutFd_);
  if (stderrFd_ >= 0) close(stderrFd_);
}

bool SimProcess::Start(const std::vector<std::string>& arguments, int timeoutMs) {
  if (Running()) Stop(SIGKILL);
  for (int* fd : {&stdoutFd_, &stderrFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  exitStatus_ = -1;
  linePath_.clear();
  stdout_.clear();
  stderr_.clear();
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipes out of other children of the test, where an inherited write end
  // would hold back the end of file. The copies dup2 makes for the simulator lack the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  const std::string program = std::string(KESTRAVO_TOOLS_DIR) + "/starlink_sim";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  stdoutFd_ = out[0];
  stderrFd_ = err[0];
  fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
  fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const bool open = ReadAvailable(stdoutFd_, stdout_);
    const size_t lead = stdout_.find(kLineLead);
    const size_t lineEnd = lead == std::string::npos ? lead : stdout_.find('\n', lead);
    // The search runs over all the text so far, since a read may cut the line anywhere. sizeof
    // counts the closing NUL, so the lead is 19 characters: "starlink_sim: line /dev/pts/3" with
    // its line end at 29 gives 29 - 0 - 19 = 10 characters of path.
    if (lineEnd != std::string::npos) {
      linePath_ =
          stdout_.substr(lead + sizeof kLineLead - 1, lineEnd - lead - (sizeof kLineLead - 1));
      return true;
    }
    if (!open) {
      WaitForExit(timeoutMs);
      return false;
    }
    pollfd watched{stdoutFd_, POLLIN, 0};
    // A timeout leaves the child running, for Stop or the destructor to end.
    if (MsLeft(end) == 0 || poll(&watched, 1, static_cast<int>(MsLeft(end))) == 0) return false;
  }
}

int SimProcess::Stop(int signal, int timeoutMs) {
  if (!Running()) return exitStatus_;
  kill(pid_, signal);
  const int status = WaitForExit(timeoutMs);
  if (Running()) {
    kill(pid_, SIGKILL);
    int ignored = 0;
    waitpid(pid_, &ignored, 0);
    pid_ = -1;
    return -1;
  }
  return status;
}

int SimProcess::WaitForExit(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      Collect(status);
      break;
    }
    // No such child is left to wait for; forgetting the number keeps a later kill from reaching
    // another process that was given it.
    if (ended < 0 && errno != EINTR) {
      pid_ = -1;
      break;
    }
    if (MsLeft(end) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exitStatus_;
}

const std::string& SimProcess::Stderr() {
  DrainStderr();
  return stderr_;
}

void SimProcess::Collect(int status) {
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // What the child wrote just before it ended is still in the pipe.
  if (stdoutFd_ >= 0) ReadAvailable(stdoutFd_, stdout_);
  DrainStderr();
}

void SimProcess::DrainStderr() {
  if (stderrFd_ >= 0) ReadAvailable(stderrFd_, stderr_);
}

}  // namespace kestravo::test
