#include "line/line_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_variable.h"

namespace kestravo {
namespace {

struct Case {
  const char* name;
  LineKind kind;
  const char* pathOrHost;
  uint16_t port;
};

TEST(LineName, EachNameStandsForItsKindOfLine) {
  const Case cases[] = {
      {"/dev/ttyUSB0", LineKind::Device, "/dev/ttyUSB0", 0},
      {"/dev/serial/by-id/usb-FTDI_0001-if00-port0", LineKind::Device,
       "/dev/serial/by-id/usb-FTDI_0001-if00-port0", 0},
      {"line", LineKind::Device, "line", 0},
      // Only the two prefixes, in small letters, make a network line.
      {"TCP:host:2000", LineKind::Device, "TCP:host:2000", 0},
      {"tcp:localhost:2000", LineKind::Tcp, "localhost", 2000},
      {"tcp:127.0.0.1:1", LineKind::Tcp, "127.0.0.1", 1},
      {"tcp:ser2net.example.org:65535", LineKind::Tcp, "ser2net.example.org", 65535},
      {"tcp:[::1]:2001", LineKind::Tcp, "::1", 2001},
      {"rfc2217:localhost:3000", LineKind::Rfc2217, "localhost", 3000},
      {"rfc2217:10.0.0.7:02000", LineKind::Rfc2217, "10.0.0.7", 2000},
      {"rfc2217:[fe80::1%eth0]:3000", LineKind::Rfc2217, "fe80::1%eth0", 3000},
      {"rfc2217:[2001:db8::17]:3000", LineKind::Rfc2217, "2001:db8::17", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineName name = ParseLineName(c.name);
    EXPECT_EQ(name.kind, c.kind);
    EXPECT_EQ(name.text, c.name);
    if (c.kind == LineKind::Device) {
      EXPECT_EQ(name.path, c.pathOrHost);
    } else {
      EXPECT_EQ(name.host, c.pathOrHost);
    }
    EXPECT_EQ(name.port, c.port);
  }
}

TEST(LineName, NetworkNamesWithoutAHostAndAPortAreRefused) {
  const char* refused[] = {
      "",
      "tcp:",
      "tcp:host",
      "tcp:host:",
      "tcp::2000",
      "tcp:host:0",
      "tcp:host:65536",
      "tcp:host:100000",
      "tcp:host:-1",
      "tcp:host:+80",
      "tcp:host:20 00",
      "tcp:host:2000x",
      "tcp:ho st:2000",
      "tcp:host/path:2000",
      "rfc2217:",
      "rfc2217:host",
      "rfc2217:::1:2000",  // an IPv6 address needs its brackets
      "rfc2217:[::1]",
      "rfc2217:[::1]2000",
      "rfc2217:[::1:2000",
      "rfc2217:[]:2000",
      "rfc2217:[host]:2000",
      "rfc2217:[::1%]:2000",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    const LineName name = ParseLineName(text);
    EXPECT_EQ(name.kind, LineKind::Malformed);
    EXPECT_EQ(name.text, text);
    EXPECT_EQ(name.port, 0);
    EXPECT_EQ(name.host, "");
  }
}

TEST(LineName, ThePortsStandForTheirVariablesOrTheSerialDevices) {
  test::ScopedVariable com1("KESTRAVO_COM1");
  test::ScopedVariable com2("KESTRAVO_COM2");
  com1.Unset();
  com2.Unset();
  EXPECT_EQ(LineNameText(0), "/dev/ttyS0");
  EXPECT_EQ(LineNameText(1), "/dev/ttyS1");
  com2.Set("rfc2217:localhost:3000");
  EXPECT_EQ(LineNameText(1), "rfc2217:localhost:3000");
  com2.Set("");
  EXPECT_EQ(LineNameText(1), "/dev/ttyS1");
  EXPECT_STREQ(LineVariable(0), "KESTRAVO_COM1");
  EXPECT_STREQ(LineVariable(1), "KESTRAVO_COM2");
}

}  // namespace
}  // namespace kestravo
