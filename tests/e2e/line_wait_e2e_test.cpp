// The dialer in a real terminal, waiting on lines that go away or keep it
// waiting: far ends that go a few milliseconds after their last text (over a
// plain TCP listener, over ser2net, on a device), connections and servers and
// nameservers that never answer, a server that floods and one that neither
// reads nor closes. What the user must see: the loss told with no key, the
// wait said once it lasts, and Esc ending the program within a second with
// the terminal given back.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/fake_com_port_server.h"
#include "support/local_servers.h"
#include "support/pty_pair.h"
#include "support/ser2net_process.h"

namespace kestravo::test::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDialCommand[] = "D 5551001\r";
// Text with none of the network's words in it.
constexpr char kLastText[] = "\r\nRinging at the far end\r\n";

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Accepts one connection within timeoutMs: its descriptor, or -1.
int AcceptWithin(int listener, int timeoutMs) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads from `fd` until what was read holds `text`, within timeoutMs.
bool ReadUntil(int fd, const std::string& text, int timeoutMs, std::string& seen) {
  const auto start = Clock::now();
  while (seen.find(text) == std::string::npos) {
    const int64_t left = timeoutMs - MsSince(start);
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) != 1) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

class LineWaitEndToEnd : public EndToEnd {
 protected:
  // The files for dialing the one board, Alpha, on port 101.
  void Prepare() {
    CopyMenuFile();
    WriteFile(kDirectoryFile, EncodeEntry(BbsEntry{"Alpha", 5551001, "CITY", 101}));
    WriteFile(kConfigFile, kValidConfig);
    WriteFile("STARLINK.MNU", "GA  Galaxy\r\nXX  Closed service\r\n");
  }

  // The dialer in a terminal, on `line`, through `wrapper` (a command that
  // runs the program, such as unshare), until its title.
  void StartProgram(const std::string& line, const std::string& wrapper = "") {
    tmux_ = std::make_unique<TmuxSession>(
        Dir(), wrapper + ProgramCommand("dial") + "; echo \"status=$?\"; read line",
        std::vector<std::string>{"KESTRAVO_COM1=" + line});
    ASSERT_TRUE(tmux_->Started());
  }
  // Past the title to the dial menu.
  void ToTheDialMenu() { ASSERT_TRUE(PassTheTitle(*tmux_, FirstMenu::Dialer)); }
  // There, the board marked and dialing begun.
  void BeginDialing() {
    ToTheDialMenu();
    if (HasFatalFailure()) return;
    tmux_->Send("Enter");
    tmux_->Send("End");
    tmux_->Send("Enter");
  }

  // Esc, then the program's end within a second: no message of a failure,
  // the terminal given back, the exit of a user who left.
  void EscEndsTheProgramWithinASecond() {
    const auto typed = Clock::now();
    tmux_->Send("Escape");
    ASSERT_TRUE(tmux_->WaitFor("status=", 5000)) << tmux_->Capture();
    EXPECT_LE(MsSince(typed), 1000) << "from Esc to the program's end";
    const std::string screen = tmux_->Capture();
    EXPECT_EQ(screen.find("ERROR OPENING"), std::string::npos) << screen;
    EXPECT_NE(screen.find("status=" + std::to_string(kStatusNoCall)), std::string::npos) << screen;
    EXPECT_EQ(tmux_->PaneFormat("#{alternate_on}"), "0");
  }

  std::unique_ptr<TmuxSession> tmux_;
};

// ---- A far end that goes right after its last text ----

enum class FarEnd { TcpListener, Ser2netTcp, Ser2netRfc2217, Device };

struct Going {
  FarEnd farEnd;
  int afterMs;  // from the last text to the far end's going
};

std::string GoingName(const ::testing::TestParamInfo<Going>& info) {
  const char* names[] = {"TcpListener", "Ser2netTcp", "Ser2netRfc2217", "Device"};
  return std::string(names[static_cast<int>(info.param.farEnd)]) + "_" +
         std::to_string(info.param.afterMs) + "ms";
}

class LineGoneEndToEnd : public LineWaitEndToEnd, public ::testing::WithParamInterface<Going> {};

// The dial command is read at the far end; half a second of quiet, the last
// text, and the far end goes a few milliseconds later, within the line's
// rest: "The line has gone" shows within a second, with no key typed.
TEST_P(LineGoneEndToEnd, TheLossIsToldWithinASecondWithNoKey) {
  const Going going = GetParam();
  Prepare();
  // The far end's side: a socket of ours, or a pseudo-terminal's master
  // (which no program the test starts keeps open).
  int farFd = -1;
  int listener = -1;
  int accepted = -1;
  PtyPair device;
  Ser2netProcess ser2net;
  std::string line;
  if (going.farEnd == FarEnd::TcpListener) {
    uint16_t port = 0;
    listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    line = "tcp:127.0.0.1:" + std::to_string(port);
  } else {
    ASSERT_TRUE(device.Ok());
    device.CloseSlave();
    farFd = device.Master();
    line = device.SlaveName();
    if (going.farEnd != FarEnd::Device) {
      if (Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
      const Ser2netAccepter accepter =
          going.farEnd == FarEnd::Ser2netTcp ? Ser2netAccepter::Tcp : Ser2netAccepter::Rfc2217;
      ASSERT_TRUE(ser2net.Start(accepter, line, Dir())) << ser2net.Output();
      line = ser2net.LineName();
    }
  }
  StartProgram(line);
  ASSERT_NO_FATAL_FAILURE(BeginDialing());
  if (listener >= 0) {
    accepted = AcceptWithin(listener, 10000);
    ASSERT_GE(accepted, 0) << tmux_->Capture();
    farFd = accepted;
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(farFd, kDialCommand, 10000, seen)) << seen << tmux_->Capture();
  SleepMs(500);
  ASSERT_EQ(write(farFd, kLastText, sizeof kLastText - 1),
            static_cast<ssize_t>(sizeof kLastText - 1));
  if (going.afterMs > 0) SleepMs(going.afterMs);
  if (ser2net.Running()) {
    ser2net.Stop(SIGKILL);
  } else if (accepted >= 0) {
    close(accepted);
    accepted = -1;
  } else {
    device.CloseMaster();
  }
  const auto gone = Clock::now();
  ASSERT_TRUE(tmux_->WaitFor("The line has gone", 5000)) << tmux_->Capture();
  EXPECT_LE(MsSince(gone), 1000) << "from the far end's going to the notice";
  tmux_->Send("Escape");
  EXPECT_TRUE(tmux_->WaitFor("status=" + std::to_string(kStatusNoCall))) << tmux_->Capture();
  if (accepted >= 0) close(accepted);
  if (listener >= 0) close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    FarEnds, LineGoneEndToEnd,
    ::testing::Values(Going{FarEnd::TcpListener, 0}, Going{FarEnd::TcpListener, 1},
                      Going{FarEnd::TcpListener, 3}, Going{FarEnd::TcpListener, 6},
                      Going{FarEnd::Ser2netTcp, 0}, Going{FarEnd::Ser2netTcp, 1},
                      Going{FarEnd::Ser2netTcp, 3}, Going{FarEnd::Ser2netTcp, 6},
                      Going{FarEnd::Ser2netRfc2217, 0}, Going{FarEnd::Ser2netRfc2217, 1},
                      Going{FarEnd::Ser2netRfc2217, 3}, Going{FarEnd::Ser2netRfc2217, 6},
                      Going{FarEnd::Device, 0}, Going{FarEnd::Device, 1}, Going{FarEnd::Device, 2},
                      Going{FarEnd::Device, 3}),
    GoingName);

// ---- The opening's waits: said once they last, ended by Esc ----

// A connection that is never answered: a listener whose queue of
// connections is full drops every new one unanswered.
TEST_F(LineWaitEndToEnd, AConnectionNeverAnsweredIsSaidAndEscLeaves) {
  Prepare();
  uint16_t port = 0;
  const int listener = ListenOnLoopback(port, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Fill the queue, then make sure the next connection goes unanswered.
  std::vector<int> fillers;
  bool unanswered = false;
  for (int i = 0; i < 8 && !unanswered; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd p{fd, POLLOUT, 0};
    unanswered = poll(&p, 1, 300) == 0;
  }
  if (!unanswered) GTEST_SKIP() << "this system answers connections beyond a listener's queue";
  StartProgram("tcp:127.0.0.1:" + std::to_string(port));
  const std::string waiting = "Connecting to 127.0.0.1:" + std::to_string(port) + " ...";
  ASSERT_TRUE(tmux_->WaitFor(waiting, 8000)) << tmux_->Capture();
  EscEndsTheProgramWithinASecond();
  for (int fd : fillers) close(fd);
  close(listener);
}

// A server that takes up serial-port control and never answers the line's
// settings.
TEST_F(LineWaitEndToEnd, ASettingsAnswerNeverComingIsSaidAndEscLeaves) {
  Prepare();
  FakeComPortServer::Script script;
  script.answerSettings = false;
  FakeComPortServer server(script);
  ASSERT_NE(server.Port(), 0);
  StartProgram("rfc2217:127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_TRUE(
      tmux_->WaitFor("Waiting for the server at 127.0.0.1:" + std::to_string(server.Port()) +
                         " to answer the line's settings ...",
                     4000))
      << tmux_->Capture();
  EscEndsTheProgramWithinASecond();
}

// The services dialogue's switch to 8 bits, on a server that answers the
// opening's settings and not the new ones.
TEST_F(LineWaitEndToEnd, TheEightBitSwitchOnASilentServerIsSaidAndEscLeaves) {
  Prepare();
  FakeComPortServer server(FakeComPortServer::Script{});
  ASSERT_NE(server.Port(), 0);
  StartProgram("rfc2217:127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_NO_FATAL_FAILURE(ToTheDialMenu());
  ASSERT_TRUE(OpenTheServicesMenu(*tmux_));
  tmux_->Send("Enter");  // GA
  ASSERT_TRUE(server.WaitForData("GUEST;PW\r")) << server.Data();
  server.Send("\r\nStarlink services\r\n  GA  Galaxy\r\n\r\n>>");
  ASSERT_TRUE(server.WaitForData("GA\r")) << server.Data();
  server.HoldSettings(true);
  server.Send("\r\nCalling GA ...\r\nON LINE\r\n");
  ASSERT_TRUE(
      tmux_->WaitFor("Waiting for the server at 127.0.0.1:" + std::to_string(server.Port()) +
                         " to answer the line's settings ...",
                     4000))
      << tmux_->Capture();
  EscEndsTheProgramWithinASecond();
  EXPECT_EQ(tmux_->Capture().find("Error opening"), std::string::npos);
}

// Nameservers that never answer: the program runs in a private mount
// namespace whose resolv.conf names three local addresses where the test
// holds UDP port 53 and answers nothing.
class SilentNameserversEndToEnd : public LineWaitEndToEnd {
 protected:
  void SetUp() override {
    LineWaitEndToEnd::SetUp();
    if (IsSkipped()) return;
    if (std::system("unshare --mount true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no private mount namespace can be had here (unshare --mount needs root)";
    nameservers_ = std::make_unique<SilentNameservers>("127.77");
    if (!nameservers_->Ok()) GTEST_SKIP() << nameservers_->Problem();
    WriteFile("resolv.conf", nameservers_->ResolvConf());
    Prepare();
  }
  std::string InPrivateNamespace() const {
    return "unshare --mount sh -c " +
           ShellQuote("mount --bind " + Dir() +
                      "/resolv.conf /etc/resolv.conf && exec \"$0\" \"$@\"") +
           " ";
  }

  std::unique_ptr<SilentNameservers> nameservers_;
};

TEST_F(SilentNameserversEndToEnd, TheLookupIsSaidAndEscLeaves) {
  StartProgram("tcp:kestravo-test.invalid:2000", InPrivateNamespace());
  ASSERT_TRUE(tmux_->WaitFor("Connecting to kestravo-test.invalid:2000 ...", 8000))
      << tmux_->Capture();
  EscEndsTheProgramWithinASecond();
}

// Without Esc the lookup is held to the connection's 10 seconds, and the
// message says what to look at.
TEST_F(SilentNameserversEndToEnd, TheLookupEndsWithinTheConnectionsTime) {
  const auto start = Clock::now();
  StartProgram("tcp:kestravo-test.invalid:2000", InPrivateNamespace());
  ASSERT_TRUE(tmux_->WaitFor("status=", 20000)) << tmux_->Capture();
  EXPECT_LE(MsSince(start), 14000);
  const std::string screen = Words(tmux_->Capture());
  EXPECT_NE(screen.find("ERROR OPENING COM PORT! COM1: stands for tcp:kestravo-test.invalid:2000 "
                        "(KESTRAVO_COM1), but no nameserver told the address of "
                        "kestravo-test.invalid within 10 seconds."),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("status=1"), std::string::npos) << screen;
}

// ---- The close waits on nothing the far end does ----

// A far end for one connection after another: one that sends without pause,
// or one that neither reads nor closes.
class FarEndServer {
 public:
  enum class Kind { Floods, NeitherReadsNorCloses };
  explicit FarEndServer(Kind kind) : kind_(kind) {
    listener_ = ListenOnLoopback(port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~FarEndServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : kept_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  uint16_t Port() const { return port_; }
  bool Ok() const { return listener_ >= 0; }

 private:
  void Run() {
    const std::string flood(65536, 'x');
    int connection = -1;
    while (!stop_) {
      if (connection < 0) {
        connection = AcceptWithin(listener_, 50);
        if (connection >= 0 && kind_ == Kind::NeitherReadsNorCloses) {
          kept_.push_back(connection);
          connection = -1;
        }
        continue;
      }
      pollfd p{connection, POLLOUT, 0};
      if (poll(&p, 1, 50) != 1) continue;
      if (send(connection, flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        close(connection);
        connection = -1;
      }
    }
    if (connection >= 0) close(connection);
  }

  Kind kind_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> kept_;  // touched by the server's thread alone until it ends
  std::thread thread_;
};

class CloseEndToEnd : public LineWaitEndToEnd,
                      public ::testing::WithParamInterface<FarEndServer::Kind> {};

TEST_P(CloseEndToEnd, EscEndsTheProgramWithinASecondTwentyTimes) {
  Prepare();
  FarEndServer server(GetParam());
  ASSERT_TRUE(server.Ok());
  for (int run = 1; run <= 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    StartProgram("tcp:127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_NO_FATAL_FAILURE(ToTheDialMenu());
    EscEndsTheProgramWithinASecond();
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(FarEnds, CloseEndToEnd,
                         ::testing::Values(FarEndServer::Kind::Floods,
                                           FarEndServer::Kind::NeitherReadsNorCloses),
                         [](const ::testing::TestParamInfo<FarEndServer::Kind>& info) {
                           return std::string(info.param == FarEndServer::Kind::Floods
                                                  ? "Floods"
                                                  : "NeitherReadsNorCloses");
                         });

}  // namespace
}  // namespace kestravo::test::e2e
