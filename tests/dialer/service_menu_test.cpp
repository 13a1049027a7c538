/*
 * Checks how the text of a service list becomes numbered slots of labels and codes. Each test
 * parses literal text into a fresh ServiceMenu, then compares the slots, Count and leftOut.
 */
#include "dialer/service_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravo {
namespace {

TEST(ServiceMenuFile, EveryNonEmptyLineIsAServiceWithItsCode) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> labels;
    std::vector<std::string> codes;
  };
  // A code is the line's first two characters without their blanks, so " Q Quote" gives "Q". The
  // literal is split after \x1A because the C and D of "CD" would be read as more hex digits.
  const std::vector<Case> cases = {
      {"codes from the first two characters",
       "GA  Galaxy\r\nNW News wire\r\n",
       {"GA  Galaxy", "NW News wire"},
       {"GA", "NW"}},
      {"empty lines take no slot",
       "\r\nGA Galaxy\r\n\r\n\r\n7 Weather\r\n\n",
       {"GA Galaxy", "7 Weather"},
       {"GA", "7"}},
      {"one character, and two leading blanks",
       "X\n  Blank code\n Q Quote\n",
       {"X", "  Blank code", " Q Quote"},
       {"X", "", "Q"}},
      {"a last line without its end, and Linux line ends",
       "AB one\nCD two",
       {"AB one", "CD two"},
       {"AB", "CD"}},
      {"an end-of-file character ends the list",
       "AB one\r\n\x1A"
       "CD two\r\n",
       {"AB one"},
       {"AB"}},
      {"a blank line is not empty", "AB\n \n", {"AB", " "}, {"AB", ""}},
      {"nothing", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceMenu menu;
    ParseServiceMenu(c.text, menu);
    ASSERT_EQ(menu.Count, static_cast<int16_t>(c.labels.size()));
    for (size_t k = 0; k < c.labels.size(); ++k) {
      // Slots count from 1: entry k of a case sits in slot k + 1, and slot 0 stays empty.
      EXPECT_EQ(menu.labels[k + 1], c.labels[k]);
      EXPECT_EQ(menu.codes[k + 1], c.codes[k]);
    }
    EXPECT_EQ(menu.labels[0], "");
    EXPECT_EQ(menu.codes[0], "");
    EXPECT_EQ(menu.leftOut, 0);
  }
}

TEST(ServiceMenuFile, MoreThanFiftyKeepsTheFirstFiftyAndCountsTheRest) {
  std::string text;
  // The empty line after each service must not use up room: 106 lines hold 53 services, so three
  // are left out.
  for (int i = 1; i <= 53; ++i)
    text += "S" + std::to_string(i % 10) + " service " + std::to_string(i) + "\r\n\r\n";
  ServiceMenu menu;
  ParseServiceMenu(text, menu);
  EXPECT_EQ(menu.Count, 50);
  EXPECT_EQ(menu.leftOut, 3);
  EXPECT_EQ(menu.labels[50], "S0 service 50");
}

}  // namespace
}  // namespace kestravo
