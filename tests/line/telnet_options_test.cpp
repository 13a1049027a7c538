#include "line/telnet_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/com_port_option.h"

namespace kestravo {
namespace {

constexpr uint8_t kEcho = 1;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kComPort = kComPortOption;

using Negotiations = std::vector<TelnetNegotiation>;

TelnetNegotiation Will(uint8_t option) {
  return {kTelnetWill, option};
}
TelnetNegotiation Wont(uint8_t option) {
  return {kTelnetWont, option};
}
TelnetNegotiation Do(uint8_t option) {
  return {kTelnetDo, option};
}
TelnetNegotiation Dont(uint8_t option) {
  return {kTelnetDont, option};
}

std::string Text(const Negotiations& list) {
  std::string out;
  for (const TelnetNegotiation& n : list) {
    const char* verb = n.verb == kTelnetWill   ? "WILL"
                       : n.verb == kTelnetWont ? "WONT"
                       : n.verb == kTelnetDo   ? "DO"
                                               : "DONT";
    out += std::string(out.empty() ? "" : " ") + verb + " " + std::to_string(n.option);
  }
  return out;
}

TEST(TelnetOptions, TheClientOffersComPortBinaryAndSuppressGoAhead) {
  TelnetOptions options;
  EXPECT_EQ(Text(options.Start()), "WILL 44 WILL 0 WILL 3 DO 0 DO 3");
  EXPECT_EQ(options.Ours(kComPort), OptionState::Asked);
  EXPECT_EQ(options.Theirs(kTelnetBinary), OptionState::Asked);
  EXPECT_EQ(Text(options.Start()), "") << "nothing is asked twice";
}

// Each case: what the server sends after our offers, what we answer to
// each, and where COM-PORT-OPTION stands at the end.
TEST(TelnetOptions, AnswersToTheServer) {
  struct Case {
    const char* name;
    Negotiations server;
    std::vector<std::string> answers;  // one per negotiation of the server
    bool agreed;
    bool refused;
  };
  const Case cases[] = {
      // The negotiation ser2net's telnet(rfc2217) accepter opens with.
      {"ser2net",
       {Will(kTelnetSuppressGoAhead), Do(kTelnetSuppressGoAhead), Will(kEcho), Dont(kEcho),
        Do(kTelnetBinary), Will(kTelnetBinary), Do(kComPort)},
       {"", "", "DONT 1", "", "", "", ""},
       true,
       false},
      {"agreed twice", {Do(kComPort), Do(kComPort)}, {"", ""}, true, false},
      {"our offer refused", {Dont(kComPort)}, {""}, false, true},
      {"agreed, then turned off", {Do(kComPort), Dont(kComPort)}, {"", "WONT 44"}, false, true},
      {"binary refused both ways",
       {Dont(kTelnetBinary), Wont(kTelnetBinary)},
       {"", ""},
       false,
       false},
      {"binary turned off after it was on",
       {Will(kTelnetBinary), Wont(kTelnetBinary), Will(kTelnetBinary)},
       {"", "DONT 0", "DO 0"},
       false,
       false},
      // What we do not take is refused the first time it is offered or
      // asked, on each side...
      {"options we do not take",
       {Will(kTerminalType), Do(kTerminalType), Do(kEcho), Will(kEcho)},
       {"DONT 24", "WONT 24", "WONT 1", "DONT 1"},
       false,
       false},
      // ...and then stays refused without a word, however often the server
      // asks again or says it has turned it off.
      {"a refused option asked for again and again",
       {Will(kEcho), Wont(kEcho), Will(kEcho), Will(kEcho), Do(kEcho), Dont(kEcho), Do(kEcho)},
       {"DONT 1", "", "", "", "WONT 1", "", ""},
       false,
       false},
      // What we take is answered at each change, and only then.
      {"binary flipped on and off",
       {Will(kTelnetBinary), Will(kTelnetBinary), Wont(kTelnetBinary), Wont(kTelnetBinary),
        Will(kTelnetBinary)},
       {"", "", "DONT 0", "", "DO 0"},
       false,
       false},
      // The server may not have us send COM-PORT-OPTION on its side.
      {"their COM-PORT-OPTION", {Will(kComPort), Will(kComPort)}, {"DONT 44", ""}, false, false},
      {"off already: no answer", {Wont(kEcho), Dont(kTerminalType)}, {"", ""}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetOptions options;
    options.Start();
    ASSERT_EQ(c.server.size(), c.answers.size());
    for (size_t i = 0; i < c.server.size(); ++i) {
      SCOPED_TRACE(Text({c.server[i]}));
      EXPECT_EQ(Text(options.Received(c.server[i])), c.answers[i]);
    }
    EXPECT_EQ(options.ComPortAgreed(), c.agreed);
    EXPECT_EQ(options.ComPortRefused(), c.refused);
  }
}

// A server that offers first, before it has seen our offers, is answered
// once, and our own offers then ask for nothing already agreed.
TEST(TelnetOptions, AServerThatOffersFirst) {
  TelnetOptions options;
  EXPECT_EQ(Text(options.Received(Do(kComPort))), "WILL 44");
  EXPECT_EQ(Text(options.Received(Will(kTelnetBinary))), "DO 0");
  EXPECT_EQ(Text(options.Start()), "WILL 0 WILL 3 DO 3");
  EXPECT_TRUE(options.ComPortAgreed());
  EXPECT_EQ(options.Theirs(kTelnetBinary), OptionState::On);
}

}  // namespace
}  // namespace kestravo
