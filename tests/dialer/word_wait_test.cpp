#include "dialer/word_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/line_pump.h"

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

}  // namespace
}  // namespace kestravo
