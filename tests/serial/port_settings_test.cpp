#include "serial/port_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace kestravo {
namespace {

struct SettingsCase {
  std::string text;
  bool accepted;
  PortSettingsCodes codes;  // port, baud code, parity, data bits, stop bits, handshake
};

// Parses the case's text over codes that are all 9, so that a refused text
// is seen to leave them alone.
void ExpectParsed(const SettingsCase& c) {
  SCOPED_TRACE("\"" + c.text + "\"");
  PortSettingsCodes codes{9, 9, 9, 9, 9, 9};
  ASSERT_EQ(ParsePortSettings(c.text, codes), c.accepted);
  if (!c.accepted) {
    EXPECT_EQ(codes.portNumber, 9) << "a refused text leaves the codes alone";
    EXPECT_EQ(codes.dataBits, 9);
    EXPECT_EQ(codes.stopBits, 9);
    return;
  }
  EXPECT_EQ(codes.portNumber, c.codes.portNumber);
  EXPECT_EQ(codes.baudCode, c.codes.baudCode);
  EXPECT_EQ(codes.parityCode, c.codes.parityCode);
  EXPECT_EQ(codes.dataBits, c.codes.dataBits);
  EXPECT_EQ(codes.stopBits, c.codes.stopBits);
  EXPECT_EQ(codes.handshake, c.codes.handshake);
}

TEST(PortSettingsParse, AcceptedAndRefusedTexts) {
  const SettingsCase cases[] = {
      {"COM1:,1200,E,7,1,NONE", true, {0, 5, 3, 7, 1, 0}},
      {"com2:,2400,n,8,1,cts", true, {1, 6, 0, 8, 1, 1}},
      {"Com1:,9600,o,8,2,Cts", true, {0, 8, 1, 8, 2, 1}},
      {"COM2:,110,N,5,1,NONE", true, {1, 1, 0, 5, 1, 0}},
      {"COM1:,115200,N,8,1,NONE", true, {0, 12, 0, 8, 1, 0}},
      // Rates are read as numbers: blanks anywhere, a fraction rounded.
      {"COM1:,2400.4,E,7,1,NONE", true, {0, 6, 3, 7, 1, 0}},
      {"COM1:, 24 00,E,7,1,NONE", true, {0, 6, 3, 7, 1, 0}},
      {"COM1:,1199.5,E,7,1,NONE", true, {0, 5, 3, 7, 1, 0}},
      {"COM1:,2400.5,E,7,1,NONE", true, {0, 6, 3, 7, 1, 0}},  // a half goes to the even one
      {"COM1:,&H960,E,7,1,NONE", true, {0, 6, 3, 7, 1, 0}},
      {"COM1:,2400,E,7.4,1.2,NONE", true, {0, 6, 3, 7, 1, 0}},
      {"COM1:,2400,E,-6.5,-7.5,NONE", true, {0, 6, 3, -6, -8, 0}},  // halves below zero too
      // The parser leaves the frame's range to the driver.
      {"COM1:,1200,E,9,1,NONE", true, {0, 5, 3, 9, 1, 0}},
      {"COM1:,1200,E,7,3,NONE", true, {0, 5, 3, 7, 3, 0}},

      {"COM1,1200,E,7,1,NONE", false, {}},
      {"COM3:,1200,E,7,1,NONE", false, {}},
      {" COM1:,1200,E,7,1,NONE", false, {}},
      {"COM1:,1300,E,7,1,NONE", false, {}},
      {"COM1:,0,E,7,1,NONE", false, {}},
      {"COM1:,,E,7,1,NONE", false, {}},
      {"COM1:,2401.5,E,7,1,NONE", false, {}},
      {"COM1:,1e300,E,7,1,NONE", false, {}},
      {"COM1:,1E400,E,7,1,NONE", false, {}},  // read as an infinity
      {"COM1:,-1E400,E,7,1,NONE", false, {}},
      {"COM1:,4294969696,E,7,1,NONE", false, {}},  // 2400 in 32 bits
      {"COM1:,1200,NONE,7,1,NONE", false, {}},
      {"COM1:,1200,,7,1,NONE", false, {}},
      {"COM1:,1200,E,0,1,NONE", false, {}},
      {"COM1:,1200,E,7,0,NONE", false, {}},
      {"COM1:,1200,E,7,0.5,NONE", false, {}},   // rounds to 0
      {"COM1:,1200,E,-0.5,1,NONE", false, {}},  // rounds to -0, which is 0
      {"COM1:,1200,E,99999,1,NONE", false, {}},
      {"COM1:,1200,E,7,1,NONE ", false, {}},
      {"COM1:,1200,E,7,1,NONE,", false, {}},
      {"COM1:,1200,E,7,1,XON", false, {}},
      {"COM1:,1200,E,7,1,", false, {}},
      {"COM1:,1200,E,7,1", false, {}},
      {"", false, {}},
  };
  for (const SettingsCase& c : cases) ExpectParsed(c);
}

// Each number is taken whole before it is held in 16 bits: one past the
// 16-bit range is refused, never wrapped round into one that fits (32768
// data bits would come out as -32768, 65543 as 7, a rate of 67936 as 2400).
TEST(PortSettingsParse, NumbersPastSixteenBitsAreRefusedNotWrapped) {
  const SettingsCase cases[] = {
      // The edges themselves are held as written; the driver judges them.
      {"COM1:,1200,E,32767,1,NONE", true, {0, 5, 3, 32767, 1, 0}},
      {"COM1:,1200,E,-32768,1,NONE", true, {0, 5, 3, -32768, 1, 0}},
      {"COM1:,1200,E,7,32767,NONE", true, {0, 5, 3, 7, 32767, 0}},
      {"COM1:,1200,E,7,-32768,NONE", true, {0, 5, 3, 7, -32768, 0}},
      {"COM1:,1200,E,-32768.5,1,NONE", true, {0, 5, 3, -32768, 1, 0}},  // the even neighbour

      {"COM1:,1200,E,32768,1,NONE", false, {}},
      {"COM1:,1200,E,32767.5,1,NONE", false, {}},  // rounds to 32768
      {"COM1:,1200,E,-32769,1,NONE", false, {}},
      {"COM1:,1200,E,-32769.5,1,NONE", false, {}},  // rounds to -32770
      {"COM1:,1200,E,65543,1,NONE", false, {}},     // 7 in 16 bits
      {"COM1:,1200,E,&H10007,1,NONE", false, {}},
      {"COM1:,1200,E,7,32768,NONE", false, {}},
      {"COM1:,1200,E,7,65537,NONE", false, {}},  // 1 in 16 bits
      {"COM1:,1200,E,7,-65535,NONE", false, {}},
      {"COM1:,67936,E,7,1,NONE", false, {}},  // 2400 in 16 bits
      {"COM1:,&H10960,E,7,1,NONE", false, {}},
      {"COM1:,-63136,E,7,1,NONE", false, {}},  // 2400 too
  };
  for (const SettingsCase& c : cases) ExpectParsed(c);
}

TEST(PortSettingsParse, EveryRateOfTheTable) {
  const int rates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int code = 1; code <= 12; ++code) {
    const std::string text = "COM1:," + std::to_string(rates[code - 1]) + ",N,8,1,NONE";
    SCOPED_TRACE(text);
    PortSettingsCodes codes;
    ASSERT_TRUE(ParsePortSettings(text, codes));
    EXPECT_EQ(codes.baudCode, code);
  }
}

}  // namespace
}  // namespace kestravo
