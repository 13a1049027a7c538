/*
 * Pins down the serial-port control messages of Telnet's COM-PORT-OPTION from both ends, then the
 * state a client keeps while it waits for answers. Built messages are compared byte for byte, and
 * received payloads are read into notices, which the session tests then make by hand. A session is
 * told what was asked, is fed notices through Take, and is then queried for what is still awaited.
 * Times are passed in as plain millisecond numbers, so deadlines are tested without sleeping, and
 * no socket is opened.
 */
#include "line/com_port_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravo {

// GoogleTest finds this by argument-dependent lookup when a comparison of notices fails, so it has
// to stay in the namespace of ComPortNotice; inside the unnamed namespace below it would not be
// found.
void PrintTo(const ComPortNotice& notice, std::ostream* out) {
  *out << (notice.valid ? "valid " : "invalid ") << static_cast<int>(notice.command) << " "
       << notice.value;
}

namespace {

// Takes ints so that values above 127 can be listed without a narrowing error; each is cut to one
// byte. Appending char by char keeps zero bytes, which a string made from a C literal would end
// at.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(ComPortOption, TheClientsMessages) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  // Each expected message is the command number and then its value, without Telnet framing. A rate
  // takes four bytes, highest first: 2400 is 0x0960, so 0, 0, 0x09, 0x60. Parity is translated on
  // the way out: the codes 0, 1 and 3 become 1, 2 and 3.
  const Case cases[] = {
      {"rate 2400", ComPortSetBaudRate(2400), Bytes({1, 0, 0, 0x09, 0x60})},
      {"rate 115200", ComPortSetBaudRate(115200), Bytes({1, 0, 0x01, 0xc2, 0x00})},
      {"rate 110", ComPortSetBaudRate(110), Bytes({1, 0, 0, 0, 110})},
      {"7 data bits", ComPortSetDataSize(7), Bytes({2, 7})},
      {"8 data bits", ComPortSetDataSize(8), Bytes({2, 8})},
      {"no parity", ComPortSetParity(0), Bytes({3, 1})},
      {"odd parity", ComPortSetParity(1), Bytes({3, 2})},
      {"even parity", ComPortSetParity(3), Bytes({3, 3})},
      {"1 stop bit", ComPortSetStopSize(1), Bytes({4, 1})},
      {"2 stop bits", ComPortSetStopSize(2), Bytes({4, 2})},
      {"no flow control", ComPortSetControl(kControlNoFlow), Bytes({5, 1})},
      {"hardware flow control", ComPortSetControl(kControlHardwareFlow), Bytes({5, 3})},
      {"DTR on", ComPortSetControl(kControlDtrOn), Bytes({5, 8})},
      {"DTR off", ComPortSetControl(kControlDtrOff), Bytes({5, 9})},
      {"RTS on", ComPortSetControl(kControlRtsOn), Bytes({5, 11})},
      {"RTS off", ComPortSetControl(kControlRtsOff), Bytes({5, 12})},
      {"overruns reported", ComPortSetLineStateMask(kLineStateOverrun), Bytes({10, 2})},
      {"purge what the server received", ComPortPurgeData(kPurgeReceive), Bytes({12, 1})},
      {"purge both ways", ComPortPurgeData(kPurgeBoth), Bytes({12, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
}

TEST(ComPortOption, TheServersMessagesAreReadAndBadOnesIgnored) {
  using C = ComPortCommand;
  struct Case {
    const char* name;
    std::string payload;
    ComPortNotice expected;
  };
  // The server's numbers are the client's plus 100, so 101 is read as SetBaudRate, and 0x2580
  // gives 9600. Length is checked exactly: four value bytes for a rate, one for the other
  // settings, none for suspend and resume. The signature is the exception: its leading "d" is byte
  // 100, and the text after it may have any length and leaves the value 0.
  const Case cases[] = {
      {"rate answered", Bytes({101, 0, 0, 0x25, 0x80}), {true, C::SetBaudRate, 9600}},
      {"data size answered", Bytes({102, 7}), {true, C::SetDataSize, 7}},
      {"parity answered", Bytes({103, 3}), {true, C::SetParity, 3}},
      {"stop size answered", Bytes({104, 1}), {true, C::SetStopSize, 1}},
      {"control answered", Bytes({105, 1}), {true, C::SetControl, 1}},
      {"modem state", Bytes({107, 0x30}), {true, C::NotifyModemState, 0x30}},
      {"line state", Bytes({106, 0x02}), {true, C::NotifyLineState, 2}},
      {"suspend", Bytes({108}), {true, C::FlowControlSuspend, 0}},
      {"resume", Bytes({109}), {true, C::FlowControlResume, 0}},
      {"purge answered", Bytes({112, 3}), {true, C::PurgeData, 3}},
      {"a signature of any length", "dser2net v4", {true, C::Signature, 0}},
      {"empty", "", {}},
      {"a client's command", Bytes({1, 0, 0, 0x25, 0x80}), {}},
      {"past the last command", Bytes({113, 1}), {}},
      {"a rate cut short", Bytes({101, 0, 0x25, 0x80}), {}},
      {"a rate too long", Bytes({101, 0, 0, 0, 0x25, 0x80}), {}},
      {"a value missing", Bytes({102}), {}},
      {"a value too many", Bytes({107, 0x30, 0x10}), {}},
      {"a suspend with a value", Bytes({108, 1}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused payload must equal a default notice in full, so no half-read command or value may
    // be left in the result.
    EXPECT_EQ(ReadComPortNotice(c.payload), c.expected);
  }
}

// Carries the client's command, without the offset of 100, because that is how ReadComPortNotice
// hands an answer on.
ComPortNotice Answer(ComPortCommand command, uint32_t value) {
  return ComPortNotice{true, command, value};
}

ComPortSettings Settings(uint32_t rate, int dataBits, int parity, int stopBits) {
  ComPortSettings settings;
  settings.rate = rate;
  settings.dataBits = dataBits;
  settings.parityCode = parity;
  settings.stopBits = stopBits;
  return settings;
}

// Two separate questions are tested: whether each setting has had some answer, and whether an
// answer so far has differed from what was asked. The second can be true while answers are still
// missing, so a caller needs both before it relies on the line.
TEST(ComPortSession, SettingsAreAnsweredWhenEveryAnswerHasComeInAnyOrder) {
  using C = ComPortCommand;
  struct Case {
    const char* name;
    std::vector<ComPortNotice> answers;
    bool answered;
    bool agree;
  };
  // The cases below pick from this list by index: 0 rate, 1 data bits, 2 parity, 3 stop bits, 4
  // flow control. Keep the order when changing it. The parity here is the value on the wire, where
  // 1 is none and 2 is odd.
  const std::vector<ComPortNotice> all = {Answer(C::SetBaudRate, 2400), Answer(C::SetDataSize, 7),
                                          Answer(C::SetParity, 3), Answer(C::SetStopSize, 1),
                                          Answer(C::SetControl, kControlNoFlow)};
  // A differing answer still counts as an answer: 9600 for the rate completes the set but clears
  // the agreement, and a later 2400 does not restore it. DTR and flow control share the SetControl
  // command, so only the value tells their answers apart.
  const Case cases[] = {
      {"all, in order", all, true, true},
      {"all, flow first", {all[4], all[3], all[2], all[1], all[0]}, true, true},
      {"the rate missing", {all[1], all[2], all[3], all[4]}, false, true},
      // A DTR answer is no answer to the flow control.
      {"DTR answered, flow not",
       {all[0], all[1], all[2], all[3], Answer(C::SetControl, kControlDtrOn)},
       false,
       true},
      {"another rate set",
       {Answer(C::SetBaudRate, 9600), all[1], all[2], all[3], all[4]},
       true,
       false},
      {"8 bits set", {all[0], Answer(C::SetDataSize, 8), all[2], all[3], all[4]}, true, false},
      {"no parity set", {all[0], all[1], Answer(C::SetParity, 1), all[3], all[4]}, true, false},
      {"odd parity set", {all[0], all[1], Answer(C::SetParity, 2), all[3], all[4]}, true, false},
      {"mark parity set", {all[0], all[1], Answer(C::SetParity, 4), all[3], all[4]}, true, false},
      {"2 stop bits set", {all[0], all[1], all[2], Answer(C::SetStopSize, 2), all[4]}, true, false},
      // One setting refused stays refused, whatever is answered after it.
      {"8 bits set, then the rest as asked",
       {Answer(C::SetDataSize, 8), all[4], all[3], all[2], all[0]},
       true,
       false},
      {"another rate set, then the rest as asked",
       {Answer(C::SetBaudRate, 9600), all[1], all[2], all[3], all[4], all[0]},
       true,
       false},
      // A server without hardware flow control still carries the line.
      {"another flow control set",
       {all[0], all[1], all[2], all[3], Answer(C::SetControl, 2)},
       true,
       true},
      {"notices between",
       {Answer(C::NotifyModemState, 0), all[0], all[1], all[2], all[3], all[4]},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPortSession session;
    EXPECT_TRUE(session.SettingsAnswered()) << "nothing asked, nothing awaited";
    session.AskedSettings(Settings(2400, 7, 3, 1));
    EXPECT_FALSE(session.SettingsAnswered());
    // The time is of no matter here, since no purge is pending whose wait could end.
    for (const ComPortNotice& n : c.answers) session.Take(n, 0);
    EXPECT_EQ(session.SettingsAnswered(), c.answered);
    EXPECT_EQ(session.SettingsAgree(), c.agree);
  }
  // Asking again awaits every answer again.
  ComPortSession session;
  session.AskedSettings(Settings(2400, 7, 3, 1));
  for (const ComPortNotice& n : all) session.Take(n, 0);
  // The earlier answers of 7 data bits and even parity would contradict these new settings; that
  // the session still agrees shows they were forgotten, not compared again.
  session.AskedSettings(Settings(2400, 8, 0, 1));
  EXPECT_FALSE(session.SettingsAnswered());
  EXPECT_TRUE(session.SettingsAgree());
}

TEST(ComPortSession, DataIsThrownAwayUntilThePurgeIsAnswered) {
  using C = ComPortCommand;
  ComPortSession session;
  EXPECT_FALSE(session.Discarding(0));
  // The second argument of Take and the argument of Discarding are on the same clock as this start
  // time.
  session.AskedPurge(1000);
  EXPECT_TRUE(session.Discarding(1000));
  session.Take(Answer(C::PurgeData, kPurgeTransmit), 1001);  // not the side we await
  EXPECT_TRUE(session.Discarding(1001));
  session.Take(Answer(C::PurgeData, kPurgeBoth), 1002);
  EXPECT_FALSE(session.Discarding(1002));
  EXPECT_TRUE(session.PurgeAnswered());

  // Two purges: both answers are awaited.
  session.AskedPurge(2000);
  // Purges are counted, not merged: the answer at 2002 settles one of the two, so data is still
  // dropped until the one at 2003.
  session.AskedPurge(2001);
  session.Take(Answer(C::PurgeData, kPurgeBoth), 2002);
  EXPECT_TRUE(session.Discarding(2002));
  session.Take(Answer(C::PurgeData, kPurgeBoth), 2003);
  EXPECT_FALSE(session.Discarding(2003));

  // A server that never answers does not swallow the line for ever.
  session.AskedPurge(3000);
  // The wait excludes its end: one millisecond before it data is still dropped, and at the exact
  // deadline it is kept.
  EXPECT_TRUE(session.Discarding(3000 + ComPortSession::kPurgeAnswerWaitMs - 1));
  EXPECT_FALSE(session.Discarding(3000 + ComPortSession::kPurgeAnswerWaitMs));
}

// A purge given up unanswered is given up for good, from the moment its
// wait ends: a notice read then does not bring it back, and the next
// purge's answer ends the throwing away.
TEST(ComPortSession, APurgeGivenUpAtItsDeadlineIsNotAwaitedAgain) {
  using C = ComPortCommand;
  constexpr int64_t kWait = ComPortSession::kPurgeAnswerWaitMs;
  // An offset of 0 puts the notice on the deadline itself, the edge where a comparison off by one
  // would show.
  for (int64_t after : {int64_t{0}, int64_t{1}, int64_t{500}}) {
    SCOPED_TRACE("a notice read " + std::to_string(after) + " ms after the deadline");
    ComPortSession session;
    session.AskedPurge(1000);
    // A modem notice answers no purge, but Take must retire the expired one all the same.
    // PurgeAnswered is given no time, so it can report only what an earlier call has settled. Were
    // the old purge still counted, the single answer at 5002 would leave one pending and the line
    // would stay muted at 5003.
    session.Take(Answer(C::NotifyModemState, 0x30), 1000 + kWait + after);
    EXPECT_TRUE(session.PurgeAnswered());
    session.AskedPurge(5000);
    EXPECT_TRUE(session.Discarding(5001));
    session.Take(Answer(C::PurgeData, kPurgeReceive), 5002);
    EXPECT_FALSE(session.Discarding(5003)) << "the answer to the purge asked last";
    EXPECT_TRUE(session.PurgeAnswered());
  }
  // Before the deadline the purge is still awaited.
  ComPortSession session;
  session.AskedPurge(1000);
  // The same notice one millisecond early must leave the purge pending, which shows that the time
  // ends the wait and not the notice.
  session.Take(Answer(C::NotifyModemState, 0x30), 1000 + kWait - 1);
  EXPECT_FALSE(session.PurgeAnswered());
  EXPECT_TRUE(session.Discarding(1000 + kWait - 1));
}

TEST(ComPortSession, ModemLinesOverrunsAndPauses) {
  using C = ComPortCommand;
  ComPortSession session;
  EXPECT_EQ(session.ModemStatus(), 0x30) << "raised until the server says otherwise";
  struct Step {
    ComPortNotice notice;
    uint8_t modem;
    uint64_t overruns;
    bool suspended;
  };
  // The steps run in order on one session, and each row gives the whole state after its notice, so
  // a value also shows what the notice must leave alone. Modem states keep just the bits of 0x30:
  // 0xb1 gives 0x30 and 0x11 gives 0x10. Overruns add up by bit 0x02 of the line state: 0x03 has
  // it and counts once, 0x60 lacks it and counts nothing.
  const Step steps[] = {
      {Answer(C::NotifyModemState, 0x00), 0x00, 0, false},
      {Answer(C::NotifyModemState, 0xb1), 0x30, 0, false},  // CD, DSR, CTS, delta CTS
      {Answer(C::NotifyModemState, 0x11), 0x10, 0, false},
      {Answer(C::NotifyLineState, 0x02), 0x10, 1, false},
      {Answer(C::NotifyLineState, 0x60), 0x10, 1, false},  // transmitter empty: no loss
      {Answer(C::NotifyLineState, 0x03), 0x10, 2, false},
      {Answer(C::FlowControlSuspend, 0), 0x10, 2, true},
      {ComPortNotice{}, 0x10, 2, true},  // an invalid message changes nothing
      {Answer(C::FlowControlResume, 0), 0x10, 2, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    session.Take(steps[i].notice, 0);
    EXPECT_EQ(session.ModemStatus(), steps[i].modem);
    EXPECT_EQ(session.Overruns(), steps[i].overruns);
    EXPECT_EQ(session.Suspended(), steps[i].suspended);
  }
}

}  // namespace
}  // namespace kestravo
