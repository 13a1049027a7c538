/*
 * Drives TelnetLink with byte strings in place of a connection. Received bytes are split into
 * plain data and COM-PORT-OPTION messages, which the record collects, while whatever the link
 * wants to send gathers in Outgoing. Tests clear that buffer between steps to see one step's bytes
 * alone.
 */
#include "platform/telnet_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com_port_option.h"
#include "support/telnet_record.h"

namespace kestravo {
namespace {

// Takes numbers because a string built from a plain literal would end at its first 0 byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, DONT = 254, NOP = 241;

using Taken = test::TelnetRecord;

// The last piece may be shorter: 7 bytes in pieces of 3 go in as 3, 3 and 1. A piece of 0 would
// never advance.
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
    // For each message, how many data bytes had come before it, which pins its place in the
    // stream.
    std::vector<size_t> dataBefore;
  };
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
  };
  for (const Case& c : cases) {
    // Small pieces cut between an IAC and what follows it, so the link has to keep its parsing
    // state from one Receive to the next.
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

TEST(TelnetLink, WhatWeSendIsEscapedAndFramed) {
  TelnetLink link;
  link.Start();
  EXPECT_EQ(link.Outgoing(),
            Bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 0, IAC, DO, 3}));
  link.Outgoing().clear();
  // Only the 255s are doubled, so these 6 bytes become 9; the 0 after the carriage return passes
  // unchanged.
  const std::string data = Bytes({'A', 255, '\r', 0, 255, 255});
  link.SendData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  EXPECT_EQ(link.Outgoing(), Bytes({'A', IAC, IAC, '\r', 0, IAC, IAC, IAC, IAC}));
  link.Outgoing().clear();
  // This rate is sent as the four bytes 0, 255, 0, 255, so the value itself needs escaping while
  // the IACs of the frame stay single.
  link.SendComPort(ComPortSetBaudRate(0xff00ff));
  EXPECT_EQ(link.Outgoing(), Bytes({IAC, SB, 44, 1, 0, IAC, IAC, 0, IAC, IAC, IAC, SE}));
}

TEST(TelnetLink, TheServersNegotiationIsAnsweredAndComPortAgreedOrRefused) {
  {
    TelnetLink link;
    link.Start();
    link.Outgoing().clear();
    Taken taken;
    // DO 44 agrees to the offer Start made and gets no reply; only the unwanted option 1 is
    // answered.
    Feed(link, Bytes({IAC, WILL, 1, IAC, DO, 44}), taken, 1);
    EXPECT_EQ(link.Outgoing(), Bytes({IAC, DONT, 1}));
    EXPECT_TRUE(link.Options().ComPortAgreed());
  }
  {
    TelnetLink link;
    link.Start();
    Taken taken;
    Feed(link, Bytes({IAC, DONT, 44}), taken, 3);
    EXPECT_FALSE(link.Options().ComPortAgreed());
    // Refused is told apart from not agreed, which is also the state before the server has
    // answered.
    EXPECT_TRUE(link.Options().ComPortRefused());
  }
}

}  // namespace
}  // namespace kestravo
