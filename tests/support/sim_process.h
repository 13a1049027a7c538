// The network simulator (build/tools/starlink_sim) as a child process: it is
// started with the arguments a test names, its line is known once it has
// printed it, and it is stopped, and its end collected, however the test
// ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestravo::test {

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Runs the simulator (ending one this object still runs) with `arguments`
  // and waits, at most `timeoutMs`, for
  // the line it prints when the line is ready. False when it ended (or said
  // nothing) first; ExitStatus and Stderr then tell why.
  bool Start(const std::vector<std::string>& arguments, int timeoutMs = 10000);
  // The line's device, as the simulator printed it.
  const std::string& LinePath() const { return linePath_; }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

  // Sends `signal` and collects the end; the exit status, or -1 when the
  // simulator did not end by itself (then it is killed).
  int Stop(int signal, int timeoutMs = 10000);
  // Waits for the simulator to end without being told; the exit status, or
  // -1 when it was still running after `timeoutMs` (it then keeps running).
  int WaitForExit(int timeoutMs = 10000);
  // The exit status of a simulator that has ended, -1 for one ended by a
  // signal or still running.
  int ExitStatus() const { return exitStatus_; }
  // What the simulator wrote on standard output and standard error so far.
  const std::string& Stdout() const { return stdout_; }
  const std::string& Stderr();

 private:
  void Collect(int status);
  void DrainStderr();

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  int exitStatus_ = -1;
  std::string linePath_;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace kestravo::test
