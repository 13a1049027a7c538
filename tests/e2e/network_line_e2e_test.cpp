// The dialer run for real in a terminal on a line on another machine: Debian's
// ser2net in front of the network simulator's pseudo-terminal, reached over
// raw TCP (tcp:HOST:PORT) and over Telnet with RFC 2217's serial-port
// control (rfc2217:HOST:PORT). What the dialer sent is read back from the
// simulator's log, how it left the line from the simulator's events.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/local_servers.h"
#include "support/ser2net_process.h"
#include "support/sim_log.h"
#include "support/sim_process.h"
#include "support/tcp_tap.h"

namespace kestravo::test::e2e {
namespace {

constexpr char kLine[] = "line";
constexpr char kSimLog[] = "sim.log";
constexpr char kScenario[] = "scenario.txt";

const char* KindName(Ser2netAccepter kind) {
  return kind == Ser2netAccepter::Rfc2217 ? "Rfc2217" : "Tcp";
}

class NetworkLineEndToEnd : public EndToEnd, public ::testing::WithParamInterface<Ser2netAccepter> {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped()) return;
    if (Ser2netPath().empty()) GTEST_SKIP() << "ser2net is not installed";
  }

  // The files, the simulator, and ser2net in front of its line, the device
  // set up as for the hand-off: HUPCL cleared, so that ser2net's putting
  // back of the settings at its close leaves DTR raised.
  void Prepare(const std::string& scenario, const std::string& directory = "") {
    CopyMenuFile();
    if (directory.empty()) {
      RunTool("make_example_directory");
    } else {
      WriteFile(kDirectoryFile, directory);
    }
    WriteFile(kConfigFile, "COM1:\r\n2400\r\nGUEST\r\nPW\r\nN\r\nHANDLE\r\nGPW\r\n");
    WriteFile("STARLINK.MNU", "GA  Galaxy\r\nXX  Closed service\r\n");
    WriteFile(kScenario, scenario);
    ASSERT_TRUE(sim_.Start(
        {"--pty-link", kLine, "--scenario", kScenario, "--log", kSimLog, "--reopen-wait", "60000"}))
        << sim_.Stderr();
    ASSERT_TRUE(ClearHangUpOnClose(sim_.LinePath()));
    ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off")) << ReadFile(kSimLog);
    ASSERT_TRUE(ser2net_.Start(GetParam(), sim_.LinePath(), Dir())) << ser2net_.Output();
  }

  // The dialer in a terminal on `name`, past its title.
  void StartDialer(const std::string& name) {
    tmux_ = std::make_unique<TmuxSession>(
        Dir(), ProgramCommand("dial") + "; echo \"status=$?\"; read line",
        std::vector<std::string>{"KESTRAVO_COM1=" + name});
    ASSERT_TRUE(tmux_->Started());
    ASSERT_TRUE(PassTheTitle(*tmux_, FirstMenu::Dialer));
  }

  int Ended() { return ShownStatus(*tmux_); }

  // The closings and openings of the line after the test's own.
  static std::vector<std::string> Closings(const SimLog& log) {
    std::vector<std::string> closings;
    for (const std::string& e : log.Events())
      if (e.rfind("closed", 0) == 0 || e == "opened") closings.push_back(e);
    if (closings.size() >= 2) closings.erase(closings.begin(), closings.begin() + 2);
    return closings;
  }

  SimProcess sim_;
  Ser2netProcess ser2net_;
  std::unique_ptr<TmuxSession> tmux_;
};

// The README's demo: the first board busy, the second, on the same outdial
// port, connects; the dialer ends with the line up, and a terminal program
// that connects to the same ser2net port finds the call there.
TEST_P(NetworkLineEndToEnd, TheDemoConnectsAndTheTerminalProgramFindsTheCallUp) {
  std::string scenario = ReadFile(std::string(KESTRAVO_SOURCE_DIR) + "/data/demo_scenario.txt");
  Prepare(scenario);
  StartDialer(ser2net_.LineName());
  tmux_->Send("Enter");  // Blue Mesa Exchange
  tmux_->Send("Down");
  tmux_->Send("Enter");  // Copper Kettle BBS
  tmux_->Send("End");
  tmux_->Send("Enter");  // BEGIN DIALING
  ASSERT_TRUE(tmux_->WaitFor("Call failed: busy")) << tmux_->Capture();
  EXPECT_EQ(Ended(), kStatusCallUp);
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "closed hupcl=off", 2)) << ReadFile(kSimLog);
  SimLog log = ReadSimLog(kSimLog);
  EXPECT_EQ(log.Received(), "GUEST: 2015;PW\rD 5550163\rD 5550142\r");
  EXPECT_TRUE(log.HasEvent("dial 5550163 busy"));
  EXPECT_TRUE(log.HasEvent("dial 5550142 connect"));
  EXPECT_EQ(Closings(log), (std::vector<std::string>{"opened", "closed hupcl=off"}))
      << "ser2net's close kept DTR up";

  // The user's terminal program, on the same port.
  const int terminal = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(terminal, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(ser2net_.Port());
  ASSERT_EQ(connect(terminal, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(WaitForSimEvent(kSimLog, "opened", 3)) << ReadFile(kSimLog);
  ASSERT_EQ(send(terminal, "hello\r\n", 7, MSG_NOSIGNAL), 7);
  ASSERT_TRUE(tmux_->WaitUntil([] {
    return ReadSimLog(kSimLog).Received().find("hello") != std::string::npos;
  })) << ReadFile(kSimLog);
  close(terminal);
  log = ReadSimLog(kSimLog);
  std::string lastState;
  for (const std::string& e : log.Events())
    if (e.rfind("state ", 0) == 0) lastState = e;
  EXPECT_EQ(lastState, "state Connected") << "the call was still up";
}

// The services login with its switch to 8 bits; over RFC 2217 the new
// settings go to ser2net as COM-PORT-OPTION messages (a pseudo-terminal
// shows no frame, so they are read where the dialer sends them).
TEST_P(NetworkLineEndToEnd, TheServicesLoginSwitchesTheLineToEightBits) {
  Prepare("");
  std::unique_ptr<TcpTap> tap;
  std::string name = ser2net_.LineName();
  if (GetParam() == Ser2netAccepter::Rfc2217) {
    tap = std::make_unique<TcpTap>(ser2net_.Port());
    name = "rfc2217:127.0.0.1:" + std::to_string(tap->Port());
  }
  StartDialer(name);
  ASSERT_TRUE(OpenTheServicesMenu(*tmux_));
  tmux_->Send("Enter");  // GA
  EXPECT_EQ(Ended(), kStatusCallUp);
  ASSERT_TRUE(tmux_->WaitUntil([] {
    const SimLog log = ReadSimLog(kSimLog);
    return !Closings(log).empty() && Closings(log).back() == "closed hupcl=off" &&
           log.Received().ends_with("GPW\r");
  })) << ReadFile(kSimLog);
  const SimLog log = ReadSimLog(kSimLog);
  EXPECT_EQ(log.Received(), "GUEST;PW\rGA\r\rY\rHANDLE\rGPW\r");
  // One connection throughout: the switch neither closed the line nor
  // opened it again, so ser2net kept the device, and DTR, as they were.
  EXPECT_EQ(Closings(log), (std::vector<std::string>{"opened", "closed hupcl=off"}));
  if (tap != nullptr) {
    const std::string sent = tap->FromClient();
    const size_t chosen = sent.find("GA\r");
    ASSERT_NE(chosen, std::string::npos);
    const std::string after = sent.substr(chosen);
    const std::string eightBits("\xff\xfa\x2c\x02\x08\xff\xf0", 7);
    const std::string noParity("\xff\xfa\x2c\x03\x01\xff\xf0", 7);
    EXPECT_NE(after.find(eightBits), std::string::npos) << "SET-DATASIZE 8 after ON LINE";
    EXPECT_NE(after.find(noParity), std::string::npos) << "SET-PARITY NONE after ON LINE";
    EXPECT_LT(after.find(eightBits), after.find("\rY\r")) << "before the Galaxy login";
  }
}

// A server that goes away while a call is being placed: the line has gone,
// and Esc still leaves.
TEST_P(NetworkLineEndToEnd, AServerThatClosesMidDialIsALineThatHasGone) {
  Prepare("5551001 silent\n", EncodeEntry(BbsEntry{"Alpha", 5551001, "CITY", 101}));
  StartDialer(ser2net_.LineName());
  tmux_->Send("Enter");
  tmux_->Send("End");
  tmux_->Send("Enter");
  ASSERT_TRUE(tmux_->WaitFor("Outdial port 101 ready")) << tmux_->Capture();
  ser2net_.Stop(SIGTERM);
  ASSERT_TRUE(tmux_->WaitFor("The line has gone")) << tmux_->Capture();
  tmux_->Send("Escape");
  EXPECT_EQ(Ended(), kStatusNoCall);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NetworkLineEndToEnd,
                         ::testing::Values(Ser2netAccepter::Rfc2217, Ser2netAccepter::Tcp),
                         [](const ::testing::TestParamInfo<Ser2netAccepter>& info) {
                           return KindName(info.param);
                         });

// Start-up on a network name that reaches no line: the message says why,
// with what to do, and the shell gets its terminal back.
struct Unreachable {
  const char* name;
  std::string line;      // KESTRAVO_COM1
  std::string expected;  // after "ERROR OPENING COM PORT!"
};

void PrintTo(const Unreachable& unreachable, std::ostream* out) {
  *out << unreachable.name;
}

class UnreachableLineEndToEnd : public EndToEnd, public ::testing::WithParamInterface<Unreachable> {
 protected:
  // A listener that takes connections and never says a word, as a plain
  // TCP server named as an RFC 2217 one would.
  static int SilentListener(uint16_t& port) { return ListenOnLoopback(port); }
};

TEST_P(UnreachableLineEndToEnd, TheMessageSaysWhyAndWhatToDo) {
  const Unreachable& c = GetParam();
  CopyMenuFile();
  WriteFile(kConfigFile, kValidConfig);
  std::string line = c.line;
  std::string expected = c.expected;
  int listener = -1;
  uint16_t silent = 0;
  if (line.find("SILENT") != std::string::npos) {
    listener = SilentListener(silent);
    ASSERT_GE(listener, 0);
  }
  const std::string free = std::to_string(FreeTcpPort());
  for (std::string* text : {&line, &expected}) {
    for (size_t at; (at = text->find("FREE")) != std::string::npos;) text->replace(at, 4, free);
    for (size_t at; (at = text->find("SILENT")) != std::string::npos;)
      text->replace(at, 6, std::to_string(silent));
  }

  TmuxSession tmux(Dir(), ProgramCommand("dial") + "; echo \"status=$?\"; read line",
                   {"KESTRAVO_COM1=" + line});
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitFor("status=")) << tmux.Capture();
  // The message is broken between words at the terminal's width.
  const std::string screen = Words(tmux.Capture());
  EXPECT_NE(screen.find(Words("ERROR OPENING COM PORT! " + expected)), std::string::npos) << screen;
  EXPECT_NE(screen.find("status=1"), std::string::npos) << screen;
  EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0");
  if (listener >= 0) close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnreachableLineEndToEnd,
    ::testing::Values(
        Unreachable{"TcpRefused", "tcp:127.0.0.1:FREE",
                    "COM1: stands for tcp:127.0.0.1:FREE (KESTRAVO_COM1), but 127.0.0.1 port FREE "
                    "refuses the connection: nothing listens there. Check that ser2net (or the "
                    "line's other server) runs there, and the port in KESTRAVO_COM1."},
        Unreachable{"Rfc2217Refused", "rfc2217:127.0.0.1:FREE",
                    "COM1: stands for rfc2217:127.0.0.1:FREE (KESTRAVO_COM1), but 127.0.0.1 port "
                    "FREE refuses the connection"},
        Unreachable{"TcpUnknownHost", "tcp:no-such-host.invalid:2000",
                    "COM1: stands for tcp:no-such-host.invalid:2000 (KESTRAVO_COM1), but the host "
                    "no-such-host.invalid is not known"},
        Unreachable{"Rfc2217UnknownHost", "rfc2217:no-such-host.invalid:2000",
                    "COM1: stands for rfc2217:no-such-host.invalid:2000 (KESTRAVO_COM1), but the "
                    "host no-such-host.invalid is not known"},
        Unreachable{"PlainListenerNamedAsRfc2217", "rfc2217:127.0.0.1:SILENT",
                    "COM1: stands for rfc2217:127.0.0.1:SILENT (KESTRAVO_COM1), but the server "
                    "there did not take up serial-port control (Telnet's COM-PORT-OPTION, RFC "
                    "2217) within 5 seconds: it is no RFC 2217 server. Set the server's accepter "
                    "to telnet(rfc2217), or name a raw TCP accepter as tcp:127.0.0.1:SILENT."},
        Unreachable{"MalformedName", "tcp:host",
                    "COM1: stands for tcp:host (KESTRAVO_COM1), which is no line. Name a serial "
                    "device (such as /dev/ttyUSB0), tcp:HOST:PORT for a raw TCP line or "
                    "rfc2217:HOST:PORT for Telnet with serial-port control (RFC 2217); HOST is a "
                    "name, an IPv4 address or an IPv6 address in brackets, PORT a number from 1 "
                    "to 65535."}),
    [](const ::testing::TestParamInfo<Unreachable>& info) { return info.param.name; });

}  // namespace
}  // namespace kestravo::test::e2e
