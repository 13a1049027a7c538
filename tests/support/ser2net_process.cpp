/*
 * Runs ser2net as a child process and judges from the kernel's tables under /proc when it is
 * ready. Start picks a port, writes a configuration for it, forks, and polls until the child
 * itself owns the listening socket; if the child ends or stays silent, it tries another port. The
 * state hangs on pid_, which in the parent is positive from the fork until the child's end is
 * collected.
 */
#include "support/ser2net_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestravo::test {
namespace {

void SleepMs(int ms) {
  usleep(static_cast<useconds_t>(ms) * 1000);
}

// The inode of the socket that listens on 127.0.0.1:port, 0 when none does.
unsigned long ListeningInode(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // State 0A is LISTEN; connections accepted on the same address and port have lines of their
    // own in other states.
    if (local == wanted && state == "0A") return inode;
  }
  return 0;
}

bool Holds(pid_t pid, unsigned long inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  std::error_code error;
  // A folder that cannot be opened gives an empty loop, so a process that is gone holds nothing.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(entry.path(), readError).string() == wanted) return true;
  }
  return false;
}

}  // namespace

std::string Ser2netPath() {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  std::istringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/ser2net";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The port in the address is left 0, which makes the kernel choose one, and getsockname reads the
// choice back. The socket is closed before the return, so another program can still take the port;
// Start has its attempts for that. Gives 0 on failure.
uint16_t FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

Ser2netProcess::~Ser2netProcess() {
  if (Running()) Stop(SIGTERM);
}

std::string Ser2netProcess::LineName() const {
  return std::string(accepter_ == Ser2netAccepter::Rfc2217 ? "rfc2217" : "tcp") +
         ":127.0.0.1:" + std::to_string(port_);
}

// A listener on the port may belong to another program, so the socket must also be among the
// child's descriptors.
bool Ser2netProcess::Listening() const {
  const unsigned long inode = ListeningInode(port_);
  return inode != 0 && Holds(pid_, inode);
}

std::string Ser2netProcess::Output() const {
  std::ifstream log(logPath_);
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

bool Ser2netProcess::Start(Ser2netAccepter accepter, const std::string& device,
                           const std::string& dir) {
  if (Running()) Stop(SIGTERM);
  accepter_ = accepter;
  const std::string program = Ser2netPath();
  if (program.empty()) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeTcpPort();
    if (port_ == 0) return false;
    const std::string config = dir + "/ser2net-" + std::to_string(port_) + ".yaml";
    logPath_ = dir + "/ser2net-" + std::to_string(port_) + ".log";
    {
      // The enclosing block closes the stream, so the configuration is written out before the
      // child starts.
      std::ofstream out(config);
      out << "%YAML 1.1\n---\nconnection: &line\n  accepter: "
          << (accepter == Ser2netAccepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp") << ",127.0.0.1,"
          << port_ << "\n  connector: serialdev," << device << ",2400e71,local\n";
    }
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // In a process group of its own, the child does not get signals meant for the test's group,
      // such as Ctrl-C at the terminal.
      setpgid(0, 0);
      const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // The copies made by dup2 lack the close-on-exec flag, so they outlive execl while the first
      // descriptor does not.
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
      }
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      execl(program.c_str(), "ser2net", "-c", config.c_str(), "-d", "-u", nullptr);
      // Reached only when execl fails; _exit leaves the exit handlers and output buffers inherited
      // from the test alone.
      _exit(127);
    }
    // Until it listens on the port, or has ended (the port was taken).
    for (int waited = 0; waited < 5000; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (Listening()) return true;
      SleepMs(10);
    }
    // Alive after about 5 seconds but not listening: it must be collected before the next attempt
    // overwrites pid_.
    if (pid_ > 0) Stop(SIGKILL);
  }
  return false;
}

void Ser2netProcess::Stop(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  int status = 0;
  for (int waited = 0; waited < 5000; waited += 10) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    SleepMs(10);
  }
  // SIGKILL cannot be caught or ignored, so the wait below can do without a time limit.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace kestravo::test
