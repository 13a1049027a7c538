#include "directory/bbs_entry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kestravo {
namespace {

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// 5551234.0 as an IEEE 754 double is 0x41552D2080000000 (exponent 22, biased
// 0x415; fraction 1356930 / 2^22 = 0x14B482 shifted up by 30 bits); the file
// holds it lowest byte first.
const std::string kNumberBytes("\x00\x00\x00\x80\x20\x2D\x55\x41", 8);

// "Night Owl", 5551234, "BOSTON", port 1234 (0x04D2), written out by hand.
std::string NightOwlRecord() {
  return "Night Owl" + Blanks(16) + kNumberBytes + "BOSTON" + Blanks(19) + "\xD2\x04";
}

TEST(BbsRecordBytes, EncodesEveryFieldAtItsOffset) {
  const BbsEntry entry{"Night Owl", 5551234.0, "BOSTON", 1234};
  const std::string record = EncodeEntry(entry);
  ASSERT_EQ(record.size(), 60u);
  EXPECT_EQ(Hex(record), Hex(NightOwlRecord()));
}

TEST(BbsRecordBytes, CutsLongTextsAndWritesNegativePortsInTwosComplement) {
  const BbsEntry entry{std::string(30, 'N'), -2.5, std::string(27, 'C'), -5};
  const std::string expected = std::string(25, 'N') + std::string("\0\0\0\0\0\0\x04\xC0", 8) +
                               std::string(25, 'C') + "\xFB\xFF";
  EXPECT_EQ(Hex(EncodeEntry(entry)), Hex(expected));
}

TEST(BbsRecordBytes, DecodesTheHandWrittenRecord) {
  const BbsEntry entry = DecodeEntry(NightOwlRecord());
  EXPECT_EQ(entry.name, "Night Owl" + Blanks(16));
  EXPECT_EQ(entry.number, 5551234.0);
  EXPECT_EQ(entry.city, "BOSTON" + Blanks(19));
  EXPECT_EQ(entry.port, 1234);

  const BbsEntry negative = DecodeEntry(Blanks(58) + "\xFB\xFF");
  EXPECT_EQ(negative.port, -5);
  const BbsEntry lowest = DecodeEntry(Blanks(58) + std::string("\x00\x80", 2));
  EXPECT_EQ(lowest.port, -32768);
}

TEST(BbsRecordBytes, ShortRecordIsReadAsFarAsItGoes) {
  const std::string full = NightOwlRecord();
  struct Case {
    size_t length;
    std::string name;
    uint64_t numberBits;
    std::string city;
    int16_t port;
  };
  const std::vector<Case> cases = {
      {0, Blanks(25), 0, Blanks(25), 0},
      {5, "Night" + Blanks(20), 0, Blanks(25), 0},  // the name's first bytes, then blanks
      // Six of the number's eight bytes: its two highest are zero.
      {31, "Night Owl" + Blanks(16), 0x00002D2080000000u, Blanks(25), 0},
      {36, "Night Owl" + Blanks(16), 0x41552D2080000000u, "BOS" + Blanks(22), 0},
      // Only the port's low byte: 0xD2.
      {59, "Night Owl" + Blanks(16), 0x41552D2080000000u, "BOSTON" + Blanks(19), 0xD2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const BbsEntry entry = DecodeEntry(std::string_view(full).substr(0, c.length));
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(std::bit_cast<uint64_t>(entry.number), c.numberBits);
    EXPECT_EQ(entry.city, c.city);
    EXPECT_EQ(entry.port, c.port);
  }
}

TEST(BbsNumberText, GivesABlankOrMinusAndTheDigitsAndEmptyForZero) {
  struct Case {
    double value;
    std::string text;
  };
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
    EXPECT_EQ(TextToNumber(text), v) << text;
    EXPECT_NE(text.substr(0, 2), " 0");
  }
}

TEST(BbsTextToNumber, ReadsEveryForm) {
  struct Case {
    std::string text;
    double value;
  };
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

}  // namespace
}  // namespace kestravo
