#include "line/line_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
      "tcp:[10.0.0.7]:2000",  // brackets hold an IPv6 address only
      "tcp:[beef]:2000",
      "tcp:host:4294967297",  // 2^32 + 1: no port, however a counter wraps
      "tcp:host:99999999999",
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

// A name handed over as the start of a longer text is read only as far as it
// goes. Each is parsed twice: copied into a buffer of exactly its length,
// where a read past its end leaves the allocation (which the address
// sanitizer reports), and as the head of the text it was cut from, where
// what follows would be read as part of it.
TEST(LineName, ANameIsReadOnlyAsFarAsItGoes) {
  struct Cut {
    const char* text;
    size_t length;
    LineKind kind;
    uint16_t port;
  };
  const Cut cuts[] = {
      {"rfc2217:[::1]:2000", 13, LineKind::Malformed, 0},  // rfc2217:[::1]
      {"tcp:[fe80::1%eth0]:2000", 18, LineKind::Malformed, 0},
      {"tcp:[::1]:2000", 9, LineKind::Malformed, 0},
      {"tcp:[::1]:2000", 13, LineKind::Tcp, 200},
      {"tcp:host:20001", 13, LineKind::Tcp, 2000},
      {"tcp:host:2000", 9, LineKind::Malformed, 0},
  };
  for (const Cut& c : cuts) {
    const std::string_view name(c.text, c.length);
    SCOPED_TRACE(std::string(name) + " cut from " + c.text);
    const std::unique_ptr<char[]> exact(new char[c.length]);
    std::memcpy(exact.get(), c.text, c.length);
    for (const std::string_view given : {std::string_view(exact.get(), c.length), name}) {
      const LineName parsed = ParseLineName(given);
      EXPECT_EQ(parsed.kind, c.kind);
      EXPECT_EQ(parsed.text, name);
      EXPECT_EQ(parsed.port, c.port);
    }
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
