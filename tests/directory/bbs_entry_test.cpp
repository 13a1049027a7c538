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

}  // namespace
}  // namespace kestravo
