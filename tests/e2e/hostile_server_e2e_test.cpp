// The dialer for real in a terminal on a line whose server is hostile: a
// scripted Telnet server (support/fake_com_port_server) that agrees
// COM-PORT-OPTION like ser2net and then, while the dialer waits for the
// call's result, sends what no honest server would. None of it may steer
// the dial, reach the screen as text, grow the program's memory or keep Esc
// from ending it.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "directory/bbs_entry.h"
#include "e2e/e2e_run.h"
#include "support/fake_com_port_server.h"

namespace kestravo::test::e2e {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kNop = 241;
constexpr uint8_t kComPort = 44, kCompress2 = 86, kBinary = 0, kEcho = 1;

std::string Bytes(std::initializer_list<uint8_t> values) {
  std::string out;
  for (uint8_t v : values) out += static_cast<char>(v);
  return out;
}

std::string Repeated(const std::string& piece, size_t atLeast) {
  std::string out;
  while (out.size() < atLeast) out += piece;
  return out;
}

// "\r\nConnect 2400\r\n" 64 times, compressed as a server that speaks
// COMPRESS2 would send it.
const std::string kDeflatedConnect =
    Bytes({0x78, 0xda, 0xe3, 0xe5, 0x72, 0xce, 0xcf, 0xcb, 0x4b, 0x4d, 0x2e,
           0x51, 0x30, 0x32, 0x31, 0x30, 0xe0, 0xe5, 0xe2, 0x1d, 0xe5, 0x8f,
           0xf2, 0x47, 0xf9, 0x23, 0x86, 0x0f, 0x00, 0x6e, 0x90, 0xf7, 0x81});

// The same text as a compressed stream of stored blocks: the words stand in
// it as they are, so a reader that took the stream for text would find them.
std::string StoredStream(const std::string& text) {
  std::string out = Bytes({0x78, 0x01, 0x01});
  const auto length = static_cast<uint16_t>(text.size());
  out += Bytes({static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
  out += text;
  uint32_t a = 1, b = 0;
  for (unsigned char c : text) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  return out + Bytes({static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                      static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)});
}

// The process ids below `pid`, children first.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> all;
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child; children >> child;) {
    all.push_back(child);
    for (pid_t below : Descendants(child)) all.push_back(below);
  }
  return all;
}

bool Running(pid_t pid) {
  return kill(pid, 0) == 0;
}

// The resident memory of a process in kB, -1 once it has gone.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Under AddressSanitizer the program's memory is the sanitizer's: freed
// blocks are held back from reuse and every block has its shadow, so its
// size says nothing of the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsTheProgramsOwn = false;
#else
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif
#else
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif

class HostileServerEndToEnd : public EndToEnd {
 protected:
  // The dialer on the server's line, its one board's call placed: the
  // server has the dial command, and the dialer waits for the result.
  void StartDialing(int budgetMs = TmuxSession::kDefaultBudgetMs) {
    StartDialer(budgetMs);
    BeginDialing();
  }

  // The dialer on the server's line, at its dial menu.
  void StartDialer(int budgetMs = TmuxSession::kDefaultBudgetMs) {
    ASSERT_NE(server_.Port(), 0);
    CopyMenuFile();
    WriteFile(kDirectoryFile, EncodeEntry(BbsEntry{"Alpha", 5551001, "CITY", 101}));
    WriteFile(kConfigFile, kValidConfig);
    tmux_ = std::make_unique<TmuxSession>(
        Dir(), ProgramCommand("dial") + "; echo \"status=$?\"; read line",
        std::vector<std::string>{"KESTRAVO_COM1=rfc2217:127.0.0.1:" +
                                 std::to_string(server_.Port())},
        budgetMs);
    ASSERT_TRUE(tmux_->Started());
    ASSERT_TRUE(PassTheTitle(*tmux_, FirstMenu::Dialer));
  }

  // The one board marked and its call placed: the server has the dial
  // command, and the dialer waits for the result.
  void BeginDialing() {
    tmux_->Send("Enter");
    tmux_->Send("End");
    tmux_->Send("Enter");
    ASSERT_TRUE(server_.WaitForData("D 5551001\r", 20000)) << server_.Data();
    ASSERT_TRUE(tmux_->WaitFor("Dialing Alpha")) << tmux_->Capture();
  }

  // The dialer's own process, below the pane's shell.
  pid_t Dialer() const {
    const pid_t shell = std::atoi(tmux_->PaneFormat("#{pane_pid}").c_str());
    for (pid_t pid : Descendants(shell)) {
      char exe[4096] = {};
      const std::string link = "/proc/" + std::to_string(pid) + "/exe";
      const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
      if (n > 0 && std::string(exe, static_cast<size_t>(n)) == KESTRAVO_BINARY) return pid;
    }
    return -1;
  }

  // The screen holds none of the hidden words, and the program still runs.
  void NothingShownAndStillDialing() {
    const std::string screen = tmux_->Capture();
    EXPECT_EQ(screen.find("onnect"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("status="), std::string::npos) << "the dial ended: " << screen;
  }

  // Esc, then the exit status the shell prints.
  int EscEnds() {
    tmux_->Send("Escape");
    EXPECT_TRUE(tmux_->WaitFor("status=", 20000)) << tmux_->Capture();
    const std::string screen = tmux_->Capture();
    const size_t at = screen.find("status=");
    return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 7);
  }

  FakeComPortServer server_{FakeComPortServer::Script{}};
  std::unique_ptr<TmuxSession> tmux_;
};

class LongSubnegotiationEndToEnd : public HostileServerEndToEnd,
                                   public ::testing::WithParamInterface<bool> {};

// Two megabytes of subnegotiation, "Connect" all through it, while the
// result is awaited: none of it is shown or taken for the network's words.
// Ended, the dial goes on with what comes after it; never ended, it takes
// the rest of the stream with it.
TEST_P(LongSubnegotiationEndToEnd, IsNeverShownAndTheDialGoesOn) {
  const bool ended = GetParam();
  StartDialing();
  std::string sub = Bytes({kIac, kSb, kComPort}) + Repeated("\r\nConnect 2400\r\n", 2 << 20);
  if (ended) sub += Bytes({kIac, kSe});
  server_.Send(sub);
  ASSERT_TRUE(tmux_->WaitFor("longer than 1024 bytes")) << tmux_->Capture();
  if (ended) {
    server_.Send("\r\nbusy\r\n>");
    // One board in the queue: at the prompt it is dialed again.
    EXPECT_TRUE(server_.WaitForData("D 5551001\rR\r", 20000)) << server_.Data();
    EXPECT_TRUE(tmux_->WaitFor("busy")) << tmux_->Capture();
  }
  NothingShownAndStillDialing();
  EXPECT_EQ(EscEnds(), kStatusNoCall);
}

INSTANTIATE_TEST_SUITE_P(Ends, LongSubnegotiationEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Ended" : "NeverEnded";
                         });

class CompressionEndToEnd : public HostileServerEndToEnd,
                            public ::testing::WithParamInterface<bool> {};

// COMPRESS2, refused and started all the same, with "Connect" in the
// compressed stream (truly compressed, or in stored blocks, where the words
// stand as they are): nothing of it is inflated or shown, the dial does not
// end connected, the screen says why nothing more comes, and Esc leaves.
TEST_P(CompressionEndToEnd, ACompressedConnectIsNeverReadAndTheLineHasGone) {
  const std::string stream =
      GetParam() ? StoredStream(Repeated("\r\nConnect 2400\r\n", 4096)) : kDeflatedConnect;
  StartDialing();
  server_.Send(Bytes({kIac, kWill, kCompress2}));
  server_.Send(Bytes({kIac, kSb, kCompress2, kIac, kSe}) + stream + "\r\nConnect 2400\r\n");
  ASSERT_TRUE(tmux_->WaitFor("The line has gone")) << tmux_->Capture();
  EXPECT_NE(Unwrapped(tmux_->Capture()).find("(COMPRESS2), which was refused"), std::string::npos)
      << tmux_->Capture();
  NothingShownAndStillDialing();
  EXPECT_EQ(EscEnds(), kStatusNoCall);
}

INSTANTIATE_TEST_SUITE_P(Streams, CompressionEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Stored" : "Deflated";
                         });

// A server that floods the line with negotiation (an option we refuse, and
// one we take turned on and off, whose every change is answered) and reads
// nothing. For a minute the dialer's memory stays within a megabyte of what
// it was when the flood began; the screen says the line takes nothing; Esc
// then ends the program within a second.
TEST_F(HostileServerEndToEnd, AFloodFromAServerThatReadsNothingKeepsMemoryFlatAndEscEndsAtOnce) {
  constexpr auto kFlood = std::chrono::seconds(60);
  StartDialing(120000);
  const pid_t dialer = Dialer();
  ASSERT_GT(dialer, 0);
  const long before = ResidentKb(dialer);
  ASSERT_GT(before, 0);
  std::string flood;
  for (uint8_t option : {kEcho, kBinary})
    flood += Bytes({kIac, kWill, option, kIac, kWont, option});
  server_.Flood(Repeated(flood, 4096));
  ASSERT_TRUE(tmux_->WaitFor("The line takes nothing")) << tmux_->Capture();
  long most = before;
  const auto end = std::chrono::steady_clock::now() + kFlood;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    most = std::max(most, ResidentKb(dialer));
  }
  if (kMemoryIsTheProgramsOwn) {
    EXPECT_LE(most - before, 1024)
        << "kB resident: " << before << " at the start, at most " << most;
  }
  EXPECT_GT(server_.Flooded(), uint64_t{1} << 20) << "the flood ran";
  NothingShownAndStillDialing();

  tmux_->Send("Escape");
  const auto escaped = std::chrono::steady_clock::now();
  while (Running(dialer) && std::chrono::steady_clock::now() - escaped < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - escaped, std::chrono::seconds(1));
  EXPECT_EQ(EscEnds(), kStatusNoCall);
}

// A server that sends Telnet NOPs without end and reads what it is sent:
// nothing to answer and nothing to show. Throwing away what came before the
// login takes what is there and goes on, the call is placed, and Esc ends
// the program.
TEST_F(HostileServerEndToEnd, ANopFloodBeforeTheLoginKeepsNeitherTheDialNorEscWaiting) {
  StartDialer();
  server_.Flood(Repeated(Bytes({kIac, kNop}), 4096), /*reading=*/true);
  BeginDialing();
  EXPECT_GT(server_.Flooded(), 0u);
  NothingShownAndStillDialing();
  EXPECT_EQ(EscEnds(), kStatusNoCall);
}

// 100,000 BELs from the line over two seconds while the result is awaited:
// the terminal rings a few times a second, not once for each.
TEST_F(HostileServerEndToEnd, ABellFloodRingsAFewTimesASecond) {
  StartDialing();
  const std::string recorded = Dir() + "/terminal.out";
  ASSERT_TRUE(tmux_->RecordOutput(recorded));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    server_.Send(std::string(1000, '\a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server_.Send("\r\nbells over");
  ASSERT_TRUE(tmux_->WaitFor("bells over")) << tmux_->Capture();
  std::string out;
  ASSERT_TRUE(tmux_->WaitUntil([&] {
    out = ReadFile(recorded);
    return out.find("bells over") != std::string::npos;
  }));
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto rings = std::count(out.begin(), out.end(), '\a');
  EXPECT_GE(rings, 1);
  EXPECT_LE(static_cast<double>(rings), 4 * seconds + 2) << "over " << seconds << " s";
  NothingShownAndStillDialing();
  EXPECT_EQ(EscEnds(), kStatusNoCall);
}

}  // namespace
}  // namespace kestravo::test::e2e
