// The dialer's two conversations with the network, run through the real
// screens over the scripted line and keyboard: the dial sequence
// (dialer_sequence) and the services dialogue (dialer_services). Whatever
// the network says and whatever is typed, in any order:
//  - no wait spins: every pass that meets nothing blocks in the one wait;
//  - the line gets only the dialer's own texts (logins, dial commands, the
//    answers at the network's prompts) and the keys typed, each key the
//    moment it is read, none cut into a text;
//  - Esc ends it at once, in ExitProgram, with nothing sent after it;
//  - it ends in ExitProgram or back at the dial menu, nowhere else.
//
// The input: a first byte for the setup (below), a second for the queue's
// length and a third for its slots (dialer_sequence) or one for the service
// chosen (dialer_services), then steps, each an operation byte:
//   00-3F  that many bytes of line text, taken from the input
//   40-7F  one of the network's texts (kTexts, by the low bits)
//   80-BF  a key (kKeys for the low values, else a printable character)
//   C0-FF  a wait in which nothing comes
// A script that runs out gives Esc, as the scripted console does.

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dialer/login_texts.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "screens/dial_sequence.h"
#include "screens/network_services.h"
#include "screens/program.h"
#include "screens/start_up.h"
#include "support/fake_serial_port.h"
#include "support/scripted_console.h"

namespace kestravo::fuzz {
namespace {

constexpr int kMaxSteps = 400;

// The network's texts as the simulator and the real network send them, and
// every word the dialer looks for alone.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t = {
        "\r\nOutdial port 101 ready\r\n>",
        "\r\nCall failed: busy\r\n",
        "\r\n>",
        "\r\nLogged out\r\n\r\nStarlink network\r\nlog in: ",
        "\r\nConnect 2400\r\n",
        "\r\nLogin refused: wrong user or password\r\nlog in: ",
        "\r\nCall failed: busy\r\n\r\n>",
        "\r\nStarlink services\r\n  GA  Galaxy\r\n\r\n>>",
        "\r\nPassword incorrect, please enter it and try again.\r\nPassword: ",
        "\r\nPress the space bar to continue",
        "\r\nXX is not available\r\n>>",
        "\r\nCalling GA ...\r\nON LINE\r\n",
        "\r\nGalaxy\r\nDo you want graphics (Y/N)? ",
        "\r\nHandle: ",
        "\r\nEnter your password: ",
        "\x08 \x08",
    };
    for (std::string_view word : kNetworkWords) t.emplace_back(word);
    return t;
  }();
  return texts;
}

const std::array<PcKey, 6> kKeys = {
    kEscKey, kF1Key, kEnterKey, kBackspaceKey, ExtendedKey(kF1Scan + 1), PcKey(1, '\0')};

// The scripted console, noting where in what the line was sent each key it
// hands out without waiting stands: such a key goes to the line at once.
class NotingConsole : public test::ScriptedConsole {
 public:
  struct Taken {
    size_t at;  // the length of what had been sent when the key was read
    PcKey key;
  };

  explicit NotingConsole(const std::string& sent) : sent_(sent) {}
  PcKey PollKey() override {
    PcKey key = ScriptedConsole::PollKey();
    if (!key.empty()) taken.push_back({sent_.size(), key});
    if (key == kEscKey) CountEsc();
    return key;
  }
  PcKey WaitKey() override {
    PcKey key = ScriptedConsole::WaitKey();
    if (key == kEscKey) CountEsc();
    return key;
  }

  std::vector<Taken> taken;

 private:
  // A screen that goes on after Esc would be given Esc for ever once the
  // script is used up: that is a failure, and the run stops there.
  void CountEsc() {
    if (++escapes_ <= kMaxEscapes) return;
    Fail(__FILE__, __LINE__, "Esc ends the screen",
         "it went on after " + std::to_string(kMaxEscapes) + " of them");
    std::abort();
  }
  static constexpr int kMaxEscapes = 100;

  const std::string& sent_;
  int escapes_ = 0;
};

// Whether `bytes` is a run of the texts, one after another.
bool MadeOf(std::string_view bytes, const std::vector<std::string>& texts) {
  std::vector<bool> reached(bytes.size() + 1, false);
  reached[0] = true;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (!reached[at]) continue;
    for (const std::string& t : texts)
      if (!t.empty() && bytes.substr(at, t.size()) == t) reached[at + t.size()] = true;
  }
  return reached[bytes.size()];
}

// The program in dialer mode over the scripted line, its line open as
// start-up leaves it.
struct Session {
  test::FakeSerialPort port;
  NotingConsole console{port.sent};
  Program program{console, port};

  Session(bool at1200, bool galaxyUser, bool galaxyPassword) {
    console.SetLineSink([this](std::string_view bytes) { port.Arrive(bytes); });
    program.ModeFlag = kDialerMode;
    program.pickList.words = {0x1F, 0x30, 0, 2, 0, 0x1E, 2, 1};
    ConfigValues& config = program.config;
    config.ComPort = "COM1:";
    config.BaudRate = at1200 ? "1200" : "2400";
    config.StarlinkUser = "GUEST";
    config.StarlinkPassword = "PW";
    config.GalaxyUser = galaxyUser ? "HANDLE" : "";
    config.GalaxyPassword = galaxyPassword ? "GPW" : "";
    program.LoginPrefix = "\x18\x12";
    BuildDialerTexts(program);
    program.comm.CommOpen(program.openingSettings);
  }

  // The steps of the input, queued on the console.
  void Script(FuzzInput& in) {
    const std::vector<std::string>& texts = Texts();
    for (int steps = 0; !in.Empty() && steps < kMaxSteps; ++steps) {
      const uint8_t op = in.Byte();
      const uint8_t low = op & 0x3F;
      switch (op >> 6) {
        case 0:
          console.Arrives(in.Take(low));
          break;
        case 1:
          console.Arrives(texts[low % texts.size()]);
          break;
        case 2:
          console.Key(low < kKeys.size() ? kKeys[low] : PcKey(1, static_cast<char>(0x20 + low)));
          break;
        default:
          console.Quiet();
          break;
      }
    }
  }

  // The properties every run keeps, whatever it met; `texts` are all the
  // dialer may send of its own.
  void Check(Screen end, const std::vector<std::string>& texts) {
    if (!KESTRAVO_CHECK(!console.Spun(), "a wait polled without waiting")) return;
    if (!KESTRAVO_CHECK(end == Screen::ExitProgram || end == Screen::ResetDialMenu,
                        "ended in screen " + std::to_string(static_cast<int>(end))))
      return;
    const std::string& sent = port.sent;
    size_t from = 0;
    for (size_t i = 0; i < console.taken.size(); ++i) {
      const NotingConsole::Taken& k = console.taken[i];
      if (!KESTRAVO_CHECK(MadeOf(std::string_view(sent).substr(from, k.at - from), texts),
                          "sent what is none of the dialer's texts: " +
                              Printable(sent.substr(from, k.at - from))))
        return;
      if (k.key == kEscKey) {
        KESTRAVO_CHECK(
            i + 1 == console.taken.size() && end == Screen::ExitProgram && sent.size() == k.at,
            "Esc did not end it at once: " + Printable(sent.substr(k.at)));
        return;
      }
      if (!KESTRAVO_CHECK(sent.compare(k.at, k.key.size(), k.key) == 0,
                          "the key " + Printable(k.key) + " did not go to the line at once"))
        return;
      from = k.at + k.key.size();
    }
    KESTRAVO_CHECK(MadeOf(std::string_view(sent).substr(from), texts),
                   "sent what is none of the dialer's texts: " + Printable(sent.substr(from)));
  }
};

struct Board {
  const char* name;
  const char* number;
  const char* port;
};

// Two boards on one port, one on another, and one with port and number 0.
constexpr std::array<Board, 4> kBoards = {{{"Alpha", " 5551001", " 101"},
                                           {"Bravo", " 5551002", " 202"},
                                           {"Delta", " 5551004", " 202"},
                                           {"Zero", "", ""}}};

}  // namespace

// Setup byte: bit 0 the line at 1200 baud.
int CheckDialerSequence(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  const uint8_t length = in.Byte();
  const uint8_t slots = in.Byte();
  Session s((setup & 1) != 0, true, true);
  Program& p = s.program;

  DirectoryTables& d = p.directory;
  d.EntryCount = static_cast<int16_t>(kBoards.size());
  for (size_t i = 0; i < kBoards.size(); ++i) {
    std::string name = kBoards[i].name;
    name.resize(25, ' ');
    d.BbsNames[i + 1] = name;
    d.BbsNumbers[i + 1] = kBoards[i].number;
    d.OutdialPorts[i + 1] = kBoards[i].port;
    d.OutdialCities[i + 1] = std::string(25, ' ');
  }
  // One to four slots, each any of the boards.
  for (int slot = 0; slot <= (length & 3); ++slot)
    MarkEntry(p.queue, static_cast<int16_t>(1 + ((slots >> (2 * slot)) & 3)));

  std::vector<std::string> texts = {std::string(kBps1200), std::string(kLogOut),
                                    std::string(kRedial)};
  for (const Board& b : kBoards) {
    texts.push_back(
        LoginLine(p.LoginPrefix, p.config.StarlinkUser, b.port, p.config.StarlinkPassword));
    texts.push_back(DialCommand(b.number));
  }
  s.port.sent.clear();
  s.Script(in);
  s.Check(DialSequence(p), texts);
  return 0;
}

// Setup byte: bit 0 the line at 1200 baud, bit 1 no Galaxy user, bit 2 no
// Galaxy password. The second byte's bit 0 chooses the second service.
int CheckDialerServices(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t setup = in.Byte();
  const uint8_t choice = in.Byte();
  const InWorkDir dir;
  if (!KESTRAVO_CHECK(dir.Entered(), "no work directory")) return 0;
  if (!KESTRAVO_CHECK(PutFile("STARLINK.MNU", "GA  Galaxy\r\nXX  Closed service\r\n"),
                      "STARLINK.MNU not written"))
    return 0;
  Session s((setup & 1) != 0, (setup & 2) == 0, (setup & 4) == 0);
  Program& p = s.program;
  const ConfigValues& config = p.config;
  const std::string cr(kCarriageReturn);
  const std::string code = (choice & 1) != 0 ? "XX" : "GA";

  std::vector<std::string> texts = {
      p.NetworkLoginLine, config.StarlinkPassword + cr, std::string(kBlank),
      code + cr,          std::string(kQuit),           cr,
      std::string(kYes),  config.GalaxyUser + cr,       config.GalaxyPassword + cr};
  // The service is chosen in the list; the list's keys do not go to the line.
  if ((choice & 1) != 0) s.console.Key(ExtendedKey(kDownScan));
  s.console.Key(kEnterKey);
  s.port.sent.clear();
  s.Script(in);
  s.Check(NetworkServices(p), texts);
  return 0;
}

}  // namespace kestravo::fuzz
