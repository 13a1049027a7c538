/*
 * Builds the client's RFC 2217 payloads, reads the server's payloads into notices, and keeps the
 * state that follows from them. ReadComPortNotice checks a message's number and length, so
 * ComPortSession::Take only has to look at the valid flag before using the value. The session
 * judges answers against the settings last given to AskedSettings, so that call belongs before the
 * answers are taken. Nothing here sends a byte or reads a clock; the caller does both.
 */
#include "line/com_port_option.h"

namespace kestravo {
namespace {

// One bit for each setting that needs an answer. Together they make 0x1f, the kAllSettings that
// SettingsAnswered compares with, so the two must change together.
constexpr unsigned kRateBit = 0x01;
constexpr unsigned kDataBit = 0x02;
constexpr unsigned kParityBit = 0x04;
constexpr unsigned kStopBit = 0x08;
constexpr unsigned kFlowBit = 0x10;

std::string Message(ComPortCommand command, uint8_t value) {
  // Braces make a string of exactly these two characters; parentheses would take them as a count
  // and a fill character. A zero value byte is kept.
  return std::string{static_cast<char>(command), static_cast<char>(value)};
}

// RFC 2217's parity values: 1 none, 2 odd, 3 even.
uint8_t WireParity(int parityCode) {
  switch (parityCode) {
    case 1:
      return 2;
    case 3:
      return 3;
    // Code 0, and any code the driver does not define, goes out as no parity.
    default:
      return 1;
  }
}

int ParityCodeOf(uint32_t wire) {
  switch (wire) {
    case 2:
      return 1;
    case 3:
      return 3;
    case 1:
      return 0;
    default:
      // -1 equals none of the codes 0, 1 and 3, so such an answer counts as a disagreement in
      // Take.
      return -1;  // mark, space or something unknown: none the driver asks
  }
}

// SET-CONTROL answers about the outbound flow control (none, XON/XOFF,
// hardware, and the DCD and DSR kinds); the others answer DTR, RTS, BREAK.
bool IsFlowAnswer(uint32_t value) {
  return (value >= 1 && value <= 3) || (value >= 17 && value <= 19);
}

}  // namespace

std::string ComPortSetBaudRate(uint32_t rate) {
  // Highest byte first: 9600 is 0x2580, so the command is followed by 00 00 25 80.
  return std::string{static_cast<char>(ComPortCommand::SetBaudRate),
                     static_cast<char>((rate >> 24) & 0xff), static_cast<char>((rate >> 16) & 0xff),
                     static_cast<char>((rate >> 8) & 0xff), static_cast<char>(rate & 0xff)};
}

std::string ComPortSetDataSize(int dataBits) {
  return Message(ComPortCommand::SetDataSize, static_cast<uint8_t>(dataBits));
}

std::string ComPortSetParity(int parityCode) {
  return Message(ComPortCommand::SetParity, WireParity(parityCode));
}

std::string ComPortSetStopSize(int stopBits) {
  return Message(ComPortCommand::SetStopSize, static_cast<uint8_t>(stopBits));
}

std::string ComPortSetControl(uint8_t value) {
  return Message(ComPortCommand::SetControl, value);
}

std::string ComPortSetLineStateMask(uint8_t mask) {
  return Message(ComPortCommand::SetLineStateMask, mask);
}

std::string ComPortPurgeData(uint8_t what) {
  return Message(ComPortCommand::PurgeData, what);
}

ComPortNotice ReadComPortNotice(std::string_view payload) {
  if (payload.empty()) return {};
  const auto code = static_cast<uint8_t>(payload[0]);
  // Only 100 to 112 pass. A client's own number would go negative in the subtraction below and
  // wrap in the cast.
  if (code < kComPortServerOffset ||
      code > kComPortServerOffset + static_cast<uint8_t>(ComPortCommand::PurgeData))
    return {};
  ComPortNotice notice;
  notice.command = static_cast<ComPortCommand>(code - kComPortServerOffset);
  const std::string_view value = payload.substr(1);
  switch (notice.command) {
    case ComPortCommand::Signature:
      // The server's name, as text of any length.
      break;
    case ComPortCommand::SetBaudRate:
      if (value.size() != 4) return {};
      // The cast keeps a byte above 0x7f from being sign-extended over the bits already gathered.
      for (char c : value) notice.value = (notice.value << 8) | static_cast<uint8_t>(c);
      break;
    case ComPortCommand::FlowControlSuspend:
    case ComPortCommand::FlowControlResume:
      if (!value.empty()) return {};
      break;
    default:
      if (value.size() != 1) return {};
      notice.value = static_cast<uint8_t>(value[0]);
      break;
  }
  notice.valid = true;
  return notice;
}

// Starts a new round: earlier answers and any disagreement are forgotten, while the modem status,
// overruns, pause and awaited purges carry on.
void ComPortSession::AskedSettings(const ComPortSettings& settings) {
  asked_ = settings;
  answers_ = ComPortSettings{};
  answered_ = 0;
  disagreed_ = false;
}

void ComPortSession::AskedPurge(int64_t nowMs) {
  // Purges are counted because several may be under way, and each moves the one deadline: asked at
  // 1000 and 1500, they are awaited until 3500 or until both are answered.
  ++purgesAwaited_;
  discardUntil_ = nowMs + kPurgeAnswerWaitMs;
}

void ComPortSession::Take(const ComPortNotice& notice, int64_t nowMs) {
  if (!notice.valid) return;
  // Past the deadline the whole count is dropped, so PurgeAnswered turns true with the next valid
  // notice; Discarding has already turned false by the time alone.
  if (purgesAwaited_ > 0 && nowMs >= discardUntil_) purgesAwaited_ = 0;
  switch (notice.command) {
    case ComPortCommand::SetBaudRate:
      answers_.rate = notice.value;
      answered_ |= kRateBit;
      // Once set, the flag stays: a later answer that matches does not clear it, only
      // AskedSettings does.
      disagreed_ = disagreed_ || notice.value != asked_.rate;
      break;
    case ComPortCommand::SetDataSize:
      answers_.dataBits = static_cast<int>(notice.value);
      answered_ |= kDataBit;
      disagreed_ = disagreed_ || answers_.dataBits != asked_.dataBits;
      break;
    case ComPortCommand::SetParity:
      answers_.parityCode = ParityCodeOf(notice.value);
      answered_ |= kParityBit;
      disagreed_ = disagreed_ || answers_.parityCode != asked_.parityCode;
      break;
    case ComPortCommand::SetStopSize:
      answers_.stopBits = static_cast<int>(notice.value);
      answered_ |= kStopBit;
      disagreed_ = disagreed_ || answers_.stopBits != asked_.stopBits;
      break;
    case ComPortCommand::SetControl:
      // The flow control is answered, but a server that cannot do the kind
      // asked is not refused for it: the driver holds the sender back and
      // looks at CTS itself.
      if (IsFlowAnswer(notice.value)) {
        answers_.flowControl = static_cast<uint8_t>(notice.value);
        answered_ |= kFlowBit;
      }
      break;
    case ComPortCommand::NotifyModemState:
      modemStatus_ = static_cast<uint8_t>(notice.value & 0x30);
      break;
    case ComPortCommand::NotifyLineState:
      // Counts notices, not lost bytes.
      if ((notice.value & kLineStateOverrun) != 0) ++overruns_;
      break;
    case ComPortCommand::FlowControlSuspend:
      suspended_ = true;
      break;
    case ComPortCommand::FlowControlResume:
      suspended_ = false;
      break;
    case ComPortCommand::PurgeData:
      // An answer to a transmit purge says nothing about received data. The test for a positive
      // count keeps an unasked or late answer from taking it below zero, where PurgeAnswered would
      // stay false.
      if ((notice.value == kPurgeReceive || notice.value == kPurgeBoth) && purgesAwaited_ > 0)
        --purgesAwaited_;
      break;
    default:
      break;
  }
}

}  // namespace kestravo
