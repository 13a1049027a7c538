// The reader of the network simulator's log, which the simulator's tests and
// the dialer's end-to-end tests read the simulator's side of a run with.
#include "support/sim_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravo::test {
namespace {

using namespace std::string_literals;

// Gives log text straight to ParseSimLog and checks the SimLog it fills, with no simulator
// running. The first test reads a well-formed log through its entries and the methods over them,
// the second stops the text inside an entry, and the third puts one malformed line after a good
// one and expects an error that names it.
TEST(SimLogReader, ReadsEachKindOfEntryAndJoinsTheBytes) {
  const std::string text =
      "0.000 * start line /dev/pts/7\n"
      "0.000 > \"\\r\\nStarlink network\\r\\nlog in: \"\n"
      "0.105 < \"\\x18\\x12GUEST: 5\"\n"
      "0.106 < \";PW\\r\"\n"
      "12.340 > \"tab\\t quote\\\" backslash\\\\ high\\xff nul\\x00\"\n"
      "3600.001 * exit signal SIGTERM\n";
  SimLog log;
  std::string error;
  ASSERT_TRUE(ParseSimLog(text, log, error)) << error;
  ASSERT_EQ(log.entries.size(), 6u);
  // Seconds with three decimals become whole milliseconds: 0.105 gives 105, and 3600.001 gives
  // 3600 * 1000 + 1.
  EXPECT_EQ(log.entries[0], (SimLogEntry{0, '*', "start line /dev/pts/7"}));
  EXPECT_EQ(log.entries[2], (SimLogEntry{105, '<', "\x18\x12GUEST: 5"}));
  EXPECT_EQ(log.entries[4].ms, 12340);
  EXPECT_EQ(log.entries[5].ms, 3600001);
  EXPECT_EQ(log.Received(), "\x18\x12GUEST: 5;PW\r");
  EXPECT_EQ(log.Sent(), "\r\nStarlink network\r\nlog in: tab\t quote\" backslash\\ high\xff nul"s +
                            std::string(1, '\0'));
  EXPECT_EQ(log.Writes().size(), 2u);
  EXPECT_EQ(log.Events(),
            (std::vector<std::string>{"start line /dev/pts/7", "exit signal SIGTERM"}));
  EXPECT_TRUE(log.HasEvent("exit signal SIGTERM"));
  // An event must match in full; its beginning is not enough.
  EXPECT_FALSE(log.HasEvent("exit signal"));
}

TEST(SimLogReader, AnEntryStillBeingWrittenIsLeftOut) {
  SimLog log;
  std::string error;
  // The second entry has neither its closing quote nor a line end, yet the parse succeeds and
  // keeps the first.
  ASSERT_TRUE(ParseSimLog("0.000 * state Login\n0.001 > \"\\r\\nStar", log, error)) << error;
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"state Login"}));
  EXPECT_TRUE(log.Writes().empty());
}

TEST(SimLogReader, ALineThatIsNoEntryIsNamed) {
  const std::string broken[] = {
      "0.00 * two decimals",  "x.000 * no seconds", "0.000 * ",          "0.000 ? \"a\"",
      "0.000 <\"a\"",         "0.000 < a",          "0.000 < \"a",       "0.000 < \"a\"b\"",
      "0.000 < \"\\q\"",      "0.000 < \"\\x4\"",   "0.000 < \"\\xG0\"", "0.000 < \"\\\"",
      "0.000 < \"raw\ttab\"",
  };
  for (const std::string& line : broken) {
    SCOPED_TRACE(line);
    SimLog log;
    std::string error;
    EXPECT_FALSE(ParseSimLog("0.000 * state Login\n" + line + "\n", log, error));
    EXPECT_EQ(error.rfind("line 2 is no log entry: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kestravo::test
