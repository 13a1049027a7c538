/*
 * Feeds scripted server bytes to a TelnetLink and checks what comes out: data and messages
 * collected in a TelnetRecord, bytes queued in Outgoing(), and the link's counters. Bytes and Sub
 * build the wire strings, and Feed hands them to Receive in pieces of a chosen size, so parser
 * state has to survive between reads. Link and record both accumulate over calls, which is why
 * tests clear Outgoing() after Start() when they compare only what follows.
 */
#include "line/telnet_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/com_port_option.h"
#include "support/telnet_record.h"

namespace kestravo {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Appending char by char keeps zeros, at which a C string would end.
  for (int v : values) out += static_cast<char>(v);
  return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254,
              NOP = 241, GA = 249;
constexpr int kCompress2 = kTelnetCompress2;

// IAC SB option, the body with its 255s doubled, IAC SE (without them when
// `ended` is false).
std::string Sub(int option, const std::string& body, bool ended = true) {
  std::string out = Bytes({IAC, SB, option});
  for (char c : body) {
    out += c;
    // Where char is signed, byte 255 reads as -1 and without the cast would never equal IAC, so it
    // would go out undoubled.
    if (static_cast<uint8_t>(c) == IAC) out += c;
  }
  if (ended) out += Bytes({IAC, SE});
  return out;
}

using Taken = test::TelnetRecord;

// `piece` must be above 0, or the loop never advances. The last read may be shorter: 10 bytes in
// pieces of 3 go as 3, 3, 3, 1.
void Feed(TelnetLink& link, const std::string& bytes, Taken& taken, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece)
    link.Receive(reinterpret_cast<const uint8_t*>(bytes.data() + at),
                 std::min(piece, bytes.size() - at), taken);
}

TEST(TelnetLink, TheServersBytesBecomeDataAndMessagesHoweverTheReadsCutThem) {
  struct Case {
    const char* name;
    std::string server;
    std::string data;
    std::vector<std::string> messages;
    // One entry per message: how many data bytes came before it. For x, a notice, then y, it is 1;
    // data and messages alone would not show that order.
    std::vector<size_t> dataBefore;
  };
  // One short of the limit, since the cases put a command byte in front: 1 + (limit - 1) is the
  // longest body still delivered.
  const std::string atLimit(kSubnegotiationLimit - 1, 'm');
  // Limit + 7 bytes before escaping. The tail reads "Connect", so a leak into the data would show,
  // and the final 255 puts a doubled pair beyond the limit.
  const std::string pastLimit = std::string(kSubnegotiationLimit, 'C') + "onnect" + "\xff";
  const Case cases[] = {
      {"plain text", "CONNECT 2400\r\n", "CONNECT 2400\r\n", {}, {}},
      {"a doubled 255 is one data byte",
       Bytes({'a', IAC, IAC, 'b'}),
       Bytes({'a', 255, 'b'}),
       {},
       {}},
      {"CR NUL passes as it came (the driver drops NULs)",
       Bytes({'\r', 0, '\n'}),
       Bytes({'\r', 0, '\n'}),
       {},
       {}},
      {"commands are no data", Bytes({'a', IAC, NOP, 'b', IAC, DO, 0, 'c'}), "abc", {}, {}},
      {"a modem-state notice between data",
       Bytes({'x', IAC, SB, 44, 107, 0x30, IAC, SE, 'y'}),
       "xy",
       {Bytes({107, 0x30})},
       {1}},
      {"a 255 inside a message",
       Bytes({IAC, SB, 44, 101, 0, 0, IAC, IAC, 0, IAC, SE}),
       "",
       {Bytes({101, 0, 0, 255, 0})},
       {0}},
      {"other options' subnegotiations are dropped",
       Bytes({IAC, SB, 24, 1, IAC, SE, 'z'}),
       "z",
       {},
       {}},
      {"a stray SE and other commands carry nothing",
       Bytes({IAC, SE, 'a', IAC, GA, IAC, 1, 'b'}),
       "ab",
       {},
       {}},
      {"a message as long as the limit is read",
       "a" + Sub(44, "\x64" + atLimit) + "b",
       "ab",
       {"\x64" + atLimit},
       {1}},
      {"one past the limit, that one a 255, is skipped",
       "a" + Sub(44, "\x64" + atLimit + "\xff") + "b",
       "ab",
       {},
       {}},
      {"past the limit, with no 255 in it, is skipped",
       "a" + Sub(44, "\x64" + atLimit + "onnect") + "b",
       "ab",
       {},
       {}},
      {"one past the limit is skipped, none of it data",
       "a" + Sub(44, pastLimit) + "b" + Sub(44, Bytes({107, 0x10})),
       "ab",
       {Bytes({107, 0x10})},
       {2}},
      {"an unended one takes the rest with it",
       "a" + Sub(44, "\x6b" + pastLimit, false) + "Connect" + Bytes({IAC, IAC}),
       "a",
       {},
       {}},
      {"nothing is read after the start of compression",
       "a" + Sub(kCompress2, "") + "Connect" + Sub(44, Bytes({107, 0x10})) + "x",
       "a",
       {},
       {}},
  };
  for (const Case& c : cases) {
    // Pieces of 1 part each IAC from the byte after it; the result must equal that of a single
    // read.
    for (size_t piece : {c.server.size(), size_t{1}, size_t{2}, size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + ", in pieces of " + std::to_string(piece));
      TelnetLink link;
      Taken taken;
      Feed(link, c.server, taken, piece);
      EXPECT_EQ(taken.data, c.data);
      EXPECT_EQ(taken.messages, c.messages);
      EXPECT_EQ(taken.dataBefore, c.dataBefore);
      EXPECT_EQ(link.ProtocolErrors(), 0);
    }
  }
}

TEST(TelnetLink, ASubnegotiationPastTheLimitIsCountedAndCompressionRefused) {
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    TelnetLink link;
    Taken taken;
    const std::string body(2 * 1024 * 1024, 'C');
    Feed(link, Sub(24, body) + Sub(44, std::string(kSubnegotiationLimit + 3, '\xff')), taken,
         piece);
    // The count runs across both subnegotiations and is taken after unescaping: 2 MiB - limit from
    // the first, plus 3 from the second, whose 255s each travel as two bytes.
    EXPECT_EQ(link.SkippedBytes(), body.size() - kSubnegotiationLimit + 3);
    EXPECT_TRUE(taken.data.empty());
    EXPECT_TRUE(taken.messages.empty());
    EXPECT_FALSE(link.CompressionRefused());
    // An empty body is enough for the refusal. The "a" before it still arrives; the "b" after it
    // would be compressed, so it is not read.
    Feed(link, "a" + Sub(kCompress2, "") + "b", taken, piece);
    EXPECT_TRUE(link.CompressionRefused());
    EXPECT_EQ(taken.data, "a");
  }
}

// IAC and a byte that has no place inside a subnegotiation: the message
// is dropped, counted as malformed, and what follows its end is read.
TEST(TelnetLink, AMalformedPairDropsItsMessageNotWhatFollows) {
  for (size_t piece : {size_t{1}, size_t{2}, size_t{64}}) {
    SCOPED_TRACE("in pieces of " + std::to_string(piece));
    TelnetLink link;
    Taken taken;
    // The 0x10 after the bad pair still belongs to the dropped message: it becomes neither data
    // nor a second error.
    Feed(link, "a" + Bytes({IAC, SB, 44, 107, IAC, NOP, 0x10, IAC, SE}) + "b", taken, piece);
    EXPECT_EQ(taken.data, "ab");
    EXPECT_TRUE(taken.messages.empty());
    EXPECT_EQ(link.ProtocolErrors(), 1);
  }
}

// Answers go only where an option's state changes: a server that repeats a
// request, or flips an option we refuse, is answered once.
TEST(TelnetLink, ARepeatedRequestIsAnsweredOnce) {
  TelnetLink link;
  link.Start();
  link.Outgoing().clear();
  Taken taken;
  std::string flood;
  // WILL 0 accepts the DO 0 from Start(), so it needs no answer. A round is 15 bytes, so pieces of
  // 5 cut once after a verb (IAC WONT, then 1) and once after an IAC.
  for (int i = 0; i < 1000; ++i)
    flood += Bytes({IAC, WILL, 1, IAC, WONT, 1, IAC, DO, 1, IAC, WILL, 0, IAC, DO, 24});
  Feed(link, flood, taken, 5);
  // The first round's three refusals, one for each side of option 1 and one for option 24; the
  // other 999 rounds add nothing.
  EXPECT_EQ(link.Outgoing(), Bytes({IAC, DONT, 1, IAC, WONT, 1, IAC, WONT, 24}));
  EXPECT_TRUE(taken.data.empty());
}

TEST(TelnetLink, WhatWeSendIsEscapedAndFramed) {
  TelnetLink link;
  link.Start();
  EXPECT_EQ(link.Outgoing(),
            Bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 0, IAC, DO, 3}));
  link.Outgoing().clear();
  const std::string data = Bytes({'A', 255, '\r', 0, 255, 255});
  link.SendData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  EXPECT_EQ(link.Outgoing(), Bytes({'A', IAC, IAC, '\r', 0, IAC, IAC, IAC, IAC}));
  link.Outgoing().clear();
  // The rate travels as four bytes, high byte first: 0, 255, 0, 255. The last doubled 255 stands
  // right before IAC SE, so three 255s in a row mean one data byte, then the end.
  link.SendComPort(ComPortSetBaudRate(0xff00ff));
  EXPECT_EQ(link.Outgoing(), Bytes({IAC, SB, 44, 1, 0, IAC, IAC, 0, IAC, IAC, IAC, SE}));
}

TEST(TelnetLink, TheServersNegotiationIsAnsweredAndComPortAgreedOrRefused) {
  {
    TelnetLink link;
    link.Start();
    link.Outgoing().clear();
    Taken taken;
    // DO 44 accepts the WILL 44 from Start() and gets no reply.
    Feed(link, Bytes({IAC, WILL, 1, IAC, DO, 44}), taken, 1);
    EXPECT_EQ(link.Outgoing(), Bytes({IAC, DONT, 1}));
    EXPECT_TRUE(link.Options().ComPortAgreed());
  }
  {
    TelnetLink link;
    link.Start();
    Taken taken;
    Feed(link, Bytes({IAC, DONT, 44}), taken, 3);
    // Both are checked because an offer not yet answered is neither agreed nor refused.
    EXPECT_FALSE(link.Options().ComPortAgreed());
    EXPECT_TRUE(link.Options().ComPortRefused());
  }
}

}  // namespace
}  // namespace kestravo
