/*
 * Checks the conversions between numbers and text, the rounding of halves and the breaking of
 * messages into lines, mostly through tables of cases run in a loop. NumberToText is tested
 * against exact texts, then together with TextToNumber, whose reading rules have a table of their
 * own. PortFromText is tested over the same kinds of text, with its rounding and its range.
 * RoundHalfEven is compared with std::nearbyint, first on chosen values and then over a sweep of
 * bit patterns. SameDouble and Bits serve these last two tests, and the tests share no state.
 */
#include "base/pc_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace kestravo {
namespace {

TEST(BbsNumberText, GivesABlankOrMinusAndTheDigitsAndEmptyForZero) {
  struct Case {
    double value;
    std::string text;
  };
  // A value that is not negative has a blank where the minus would stand, so 1234 gives five
  // characters. The exponent form carries a sign and at least two digits, as in 1E-07. Negative
  // zero, NaN and infinity give the same empty text as zero.
  const std::vector<Case> cases = {
      {0, ""},
      {-0.0, ""},
      {1234, " 1234"},
      {-5, "-5"},
      {5551234, " 5551234"},
      {-3, "-3"},
      {999999999999999, " 999999999999999"},  // fifteen digits, still plain
      {1e20, " 1E+20"},
      {0.5, " .5"},  // not " 0.5", which the zero rule would take for zero
      {-0.25, "-.25"},
      {1.5, " 1.5"},
      {1e-7, " 1E-07"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberToText(c.value), c.text);
  }
}

TEST(BbsNumberText, EveryFormReadsBackToTheSameValue) {
  // NaN and infinity are left out because their text is empty, which reads back as 0. The list
  // takes in the largest, the smallest normal and the smallest subnormal double, where a lost
  // digit or an early underflow would show.
  const std::vector<double> values = {0.5,
                                      1e20,
                                      -3,
                                      0.1,
                                      123456.789,
                                      1e15,
                                      1e16,
                                      1152921504606846976.0,
                                      -1e-7,
                                      1e300,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::denorm_min(),
                                      5551234,
                                      1.0 / 3.0};
  for (double v : values) {
    SCOPED_TRACE(v);
    const std::string text = NumberToText(v);
    // The comparison is exact, with no tolerance: the text of 0.1 or 1.0 / 3.0 must carry enough
    // digits to give back the very same double.
    EXPECT_EQ(TextToNumber(text), v) << text;
    EXPECT_NE(text.substr(0, 2), " 0");
  }
}

TEST(BbsTextToNumber, ReadsEveryForm) {
  struct Case {
    std::string text;
    double value;
  };
  // Blanks, tabs and line ends are skipped even between digits, while any other character that
  // cannot continue the number ends it: "555 1234" reads as 5551234 but "555-1234" as 555. After &
  // the digits are octal unless an H follows, so "&17" is 1 * 8 + 7 = 15 and "&18" stops at the 8
  // and gives 1.
  const std::vector<Case> cases = {
      {" 5551234", 5551234},
      {"5551234", 5551234},
      {"555 1234", 5551234},
      {"555-1234", 555},
      {"", 0},
      {" 1234", 1234},
      {"-5", -5},
      {"5\t55\r\n12 34", 5551234},  // tabs, line ends and blanks anywhere
      {"\t 42", 42},
      {"&HFF", 255},
      {"&hff", 255},
      {"&hFf", 255},
      {" &H1G", 1},  // up to the first character that is no digit
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&H", 0},
      {"1.5D2", 150},
      {"1.5d2", 150},
      {"1.5e2", 150},
      {"1.5E+2", 150},
      {"25E-1", 2.5},
      {"1.5E", 1.5},  // an exponent letter without digits is not read
      {"1.5E-", 1.5},
      {"-.5", -0.5},
      {"+.5", 0.5},
      {"+7", 7},
      {"5.", 5},
      {"+", 0},
      {"-", 0},
      {".", 0},
      {"abc", 0},
      {"1.2.3", 1.2},
      {"12abc", 12},
      {"--5", 0},
      {"1E400", std::numeric_limits<double>::infinity()},
      {"-1E400", -std::numeric_limits<double>::infinity()},
      {"1E-400", 0},
      {"0.0000000001E-399", 0},
      {"0E999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(TextToNumber(c.text), c.value);
  }
}

TEST(BbsPortText, RoundsHalfToEvenAndHoldsToTheSixteenBitRange) {
  struct Case {
    std::string text;
    int16_t port;
  };
  // Rounding and range meet at the ends: 32767.5 rounds to 32768 and is held to 32767, while
  // -32768.5 goes to the even -32768, which is in range. "&HFFFF" counts as 65535 and is held to
  // 32767; it does not wrap round to -1.
  const std::vector<Case> cases = {
      {" 1234", 1234},    {"1234", 1234},       {"", 0},          {"-5", -5},
      {"2.5", 2},         {"3.5", 4},           {"-2.5", -2},     {"2.6", 3},
      {"40000", 32767},   {"-40000", -32768},   {"32767", 32767}, {"-32768", -32768},
      {"32767.5", 32767}, {"-32768.5", -32768}, {"1E400", 32767}, {"&HFFFF", 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(PortFromText(c.text), c.port);
  }
}

// Port numbers and the port settings' numbers are rounded by our own
// function rather than the maths library's: it must give what nearbyint
// gives in the default rounding mode, to the bit, for every double.
bool SameDouble(double a, double b) {
  // NaN compares unequal even to itself, so it is settled first; two NaNs match whatever their
  // sign or payload.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The sign is compared as well because 0.0 == -0.0 is true, and a lost minus on zero would
  // otherwise pass.
  return a == b && std::signbit(a) == std::signbit(b);
}

std::string Bits(double value) {
  // The %a form is hexadecimal and exact, so neighbouring doubles print differently; the longest
  // takes well under 64 characters.
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

TEST(WholeNumberRounding, HalvesGoToTheEvenNeighbourAndZeroKeepsItsSign) {
  // From 2^52 on, neighbouring doubles are at least 1 apart and have no fraction. Just below it
  // they are 0.5 apart, which makes kAllWhole - 0.5 the largest double that is a half.
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    double rounded;
  };
  const std::vector<Case> cases = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, -0.0},
      {-1.5, -2},
      {-2.5, -2},
      {-3.5, -4},
      {2.4, 2},
      {2.6, 3},
      {-2.4, -2},
      {-2.6, -3},
      {0.49999999999999994, 0},  // just below a half: no rounding up on the way
      {0.5000000000000001, 1},
      {-0.49999999999999994, -0.0},
      {-0.3, -0.0},
      {0.3, 0},
      {0.0, 0.0},
      {-0.0, -0.0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {-std::numeric_limits<double>::denorm_min(), -0.0},
      {32767.5, 32768},
      {-32768.5, -32768},
      {2147483647.5, 2147483648.0},
      {-2147483648.5, -2147483648.0},
      {kAllWhole - 0.5, kAllWhole},  // the last halves: the neighbour below is odd
      {-(kAllWhole - 0.5), -kAllWhole},
      {kAllWhole - 1.5, kAllWhole - 2},
      {kAllWhole, kAllWhole},
      {kAllWhole + 1, kAllWhole + 1},
      {-(kAllWhole + 1), -(kAllWhole + 1)},
      {9007199254740993.0 * 4, 9007199254740993.0 * 4},
      {1e300, 1e300},
      {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()},
      {kInf, kInf},
      {-kInf, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Bits(c.value));
    const double rounded = RoundHalfEven(c.value);
    EXPECT_TRUE(SameDouble(rounded, c.rounded)) << Bits(rounded);
    // nearbyint follows the current rounding mode, so this holds only while the mode is the
    // default, to nearest with halves to even.
    EXPECT_TRUE(SameDouble(rounded, std::nearbyint(c.value))) << Bits(rounded);
  }
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(RoundHalfEven(-std::numeric_limits<double>::quiet_NaN())));
}

// Doubles of every exponent, both signs, with mantissas at the edges and
// spread between them, and every half and its two neighbours from -1024.5
// to 1024.5.
TEST(WholeNumberRounding, MatchesNearbyintOverEveryExponent) {
  std::vector<double> values;
  const uint64_t edges[] = {
      0, 1, 2, (1ull << 51) - 1, 1ull << 51, (1ull << 51) + 1, (1ull << 52) - 1};
  // The seed is fixed and unsigned arithmetic wraps by definition, so every run tries the same
  // values.
  uint64_t spread = 0x9e3779b97f4a7c15ull;
  // Exponent field 0 gives the zeros and subnormals, 2047 the infinities and NaNs.
  for (uint64_t exponent = 0; exponent < 2048; ++exponent) {
    for (uint64_t sign = 0; sign < 2; ++sign) {
      std::vector<uint64_t> mantissas(std::begin(edges), std::end(edges));
      for (int i = 0; i < 24; ++i) {
        spread = spread * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 12 of the 64 bits leaves 52, the width of the mantissa field, so nothing spills
        // into the exponent.
        mantissas.push_back(spread >> 12);
      }
      for (const uint64_t mantissa : mantissas)
        values.push_back(std::bit_cast<double>(sign << 63 | exponent << 52 | mantissa));
    }
  }
  for (int whole = -1025; whole <= 1024; ++whole) {
    const double half = whole + 0.5;
    values.push_back(half);
    // The targets of ±2000 lie outside the range of halves, so each call steps one double down or
    // up. Around 2.5, the lower neighbour and the half itself round to 2, the upper one to 3.
    values.push_back(std::nextafter(half, -2000.0));
    values.push_back(std::nextafter(half, 2000.0));
  }
  int differ = 0;
  for (const double v : values) {
    const double ours = RoundHalfEven(v);
    const double library = std::nearbyint(v);
    // The count goes up only on a mismatch; the first ten are printed, and the rest are still
    // counted.
    if (!SameDouble(ours, library) && ++differ <= 10)
      ADD_FAILURE() << Bits(v) << " rounds to " << Bits(ours) << ", nearbyint gives "
                    << Bits(library);
  }
  EXPECT_EQ(differ, 0) << "of " << values.size() << " values";
}

// Messages printed on a terminal are broken between words, never inside
// one, and the breaks' blanks are dropped.
TEST(MessageLines, BreakBetweenWordsAtTheWidth) {
  struct Case {
    std::string text;
    size_t width;
    std::string lines;
  };
  // A line may fill the width exactly, and blanks inside it are kept: "one  two" is 8 characters
  // at width 8, and only the three blanks at the break go. A word longer than the width stands
  // whole on its own line. Line ends already in the text stay, and the width counts afresh after
  // each.
  const std::vector<Case> cases = {
      {"short enough", 20, "short enough"},
      {"exactly ten", 11, "exactly ten"},
      {"one two three", 7, "one two\nthree"},
      {"one two three", 3, "one\ntwo\nthree"},
      {"one  two   three", 8, "one  two\nthree"},
      {"a verylongwordindeed b", 5, "a\nverylongwordindeed\nb"},
      {"verylongwordindeed", 5, "verylongwordindeed"},
      {"  indented words go on", 12, "  indented\nwords go on"},
      {"first line\nsecond line here", 11, "first line\nsecond line\nhere"},
      {"ends in a line end\n", 9, "ends in a\nline end\n"},
      {"", 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" at " + std::to_string(c.width));
    EXPECT_EQ(WrapWords(c.text, c.width), c.lines);
  }
}

}  // namespace
}  // namespace kestravo
