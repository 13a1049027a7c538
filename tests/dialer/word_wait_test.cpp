#include "dialer/word_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/line_pump.h"
#include "support/fake_serial_port.h"
#include "support/scripted_console.h"

namespace kestravo {
namespace {

// The buffer as the pump fills it: the raw steps adapted, one after another.
std::string Adapted(const std::vector<std::string>& steps) {
  std::string buffer;
  for (std::string step : steps) {
    AdaptReceivedText(step);
    buffer += step;
  }
  return buffer;
}

// What a hand-off writes out after the word that ended a wait: the word's
// line from its start, and everything after it as the line sent it.
TEST(LineOfWordOnward, TheWordsLineAndWhatCameAfterAsTheLineSentThem) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // the pump's steps, as the line sent them
    std::string word;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"in one step",
       {"\r\n>D 555\r\n\r\nConnect 2400\r\n\r\nWelcome\r\n"},
       "onnect",
       "Connect 2400\r\n\r\nWelcome\r\n"},
      {"line feeds alone and backspaces kept",
       {"\r\nConnect 2400\nMenu\x08\x08 ok\n"},
       "onnect",
       "Connect 2400\nMenu\x08\x08 ok\n"},
      {"the line began a step before",
       {"\r\nCon", "nect 2400\r\nWelcome\r\n"},
       "onnect",
       "Connect 2400\r\nWelcome\r\n"},
      {"the word itself split", {"\r\nConn", "ect 1200\r\n"}, "onnect", "Connect 1200\r\n"},
      {"the word a step before: its line from the buffer",
       {"\r\nConnect 2400\r\n", "Welcome\r\n"},
       "onnect",
       "Connect 2400\r\nWelcome\r\n"},
      {"at the buffer's start", {"Enter your password: "}, "password:", "Enter your password: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string buffer = Adapted(c.steps);
    const size_t at = buffer.find(c.word);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(LineOfWordOnward(buffer, at, c.steps.back()), c.expected);
  }
}

// The line before the word is bounded: a stream without a line end gives
// no more than kLineBefore characters of it.
TEST(LineOfWordOnward, ALongLineBeforeTheWordIsCut) {
  const std::string before(5000, 'x');
  const std::string buffer = before + "Connect 2400";
  const std::string onward = LineOfWordOnward(buffer, before.size(), "t 2400");
  EXPECT_EQ(onward, std::string(kLineBefore, 'x') + "Connect 2400");
}

// The waits over a scripted keyboard and line: what the script says arrives
// comes when the wait sleeps, as the program's one wait brings it.
struct Waits {
  Waits() {
    EXPECT_EQ(comm.CommOpen("COM1:,2400,E,7,1,NONE"), 0);
    console.SetLineSink([this](std::string_view bytes) { port.Arrive(bytes); });
  }
  // What the one wait does when the line is readable: the driver reads it
  // to the device's end.
  void ServedByTheWait(std::string_view bytes) {
    console.Then([this, text = std::string(bytes)] {
      port.Arrive(text);
      comm.Driver().OnReady(kLineReadable);
    });
  }

  test::ScriptedConsole console;
  Tui tui{console};
  test::FakeSerialPort port;
  Comm comm{port};
  ResponseBuffer buffer;
  WordWait wait{tui, comm, buffer};
};

// A far end that answers a key at once, just after the wait has read the
// line to its end: the take after such a serving does not read the device
// again, so a pass that sent a key looks at the line once more before it
// sleeps, whoever read the key. Nothing more comes in the script: a wait
// that slept for the answer would starve.
TEST(WordWait, TheAnswerToAKeySentIsLookedForBeforeTheWaitSleeps) {
  for (KeyReads reads : {KeyReads::OwnThenPump, KeyReads::Pump}) {
    SCOPED_TRACE(reads == KeyReads::Pump ? "the pump reads the key" : "the wait reads the key");
    Waits w;
    test::ScriptedConsole& console = w.console;
    test::FakeSerialPort& port = w.port;
    w.ServedByTheWait("ringing\r\n");
    console.Type("k");
    port.onWrite = [&port](const std::string& sent) {
      if (sent == "k") port.Arrive("\r\nConnect 2400\r\n");
    };
    const WordRow rows[] = {{"onnect", "", OnWord::Leave}};
    const WaitEnd end = w.wait.Until(rows, reads);
    EXPECT_FALSE(end.escape);
    EXPECT_EQ(end.row, 0u);
    EXPECT_EQ(console.Starved(), 0);
    EXPECT_EQ(port.sent, "k");
  }
}

// The services menu's rows: a word noted raises a flag and leaves the text
// as it was; a row that counts only while that flag is raised does not
// count while it is down, and then the row after it answers the same word.
TEST(WordWait, ANotedWordRaisesItsFlagAndARowCountsOnlyWhileItIsRaised) {
  struct Case {
    const char* name;
    std::vector<std::string> arrives;
    size_t endRow;
    int16_t flag;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"the menu alone: the service's code", {"\r\nMenu: ", "\r\nON LINE\r\n"}, 3, 0, "7\r"},
      {"not available, then the menu: quit", {"\r\nnot available\r\n", "Menu: "}, 1, 1, "Q"},
      {"the menu before the note in one read: quit", {"\r\nMenu: not available\r\n"}, 1, 1, "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Waits w;
    for (const std::string& text : c.arrives) w.console.Arrives(text);
    int16_t unavailable = 0;
    const WordRow rows[] = {
        {"not available", "", OnWord::Note, &unavailable},
        {"Menu:", "Q", OnWord::Leave, nullptr, &unavailable},
        {"Menu:", "7\r", OnWord::Answer},
        {"ON LINE", "", OnWord::Leave},
    };
    const WaitEnd end = w.wait.Until(rows);
    EXPECT_FALSE(end.escape);
    EXPECT_EQ(end.row, c.endRow);
    EXPECT_EQ(unavailable, c.flag);
    EXPECT_EQ(w.port.sent, c.sent);
    EXPECT_EQ(w.console.Starved(), 0);
  }
}

}  // namespace
}  // namespace kestravo
