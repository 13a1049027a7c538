// The serial-port control of RFC 2217 (Telnet's COM-PORT-OPTION, option
// 44): the messages a client sends to set a line on another machine and
// to work its modem lines, and the reading of what the server sends back.
// Pure: a message here is the payload of one subnegotiation (after the
// option byte, before IAC SE, not yet escaped), and time is passed in.
//
//   ComPortSetBaudRate ... ComPortPurgeData   build a client's message
//   ReadComPortNotice                         read a server's message
//   ComPortSession                            what was asked, what the server
//                                             answered, the modem state, the
//                                             purge, a flow-control pause
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo {

inline constexpr uint8_t kComPortOption = 44;

// The client's commands; the server's messages carry the same numbers plus
// kComPortServerOffset.
enum class ComPortCommand : uint8_t {
  Signature = 0,
  SetBaudRate = 1,
  SetDataSize = 2,
  SetParity = 3,
  SetStopSize = 4,
  SetControl = 5,
  NotifyLineState = 6,
  NotifyModemState = 7,
  FlowControlSuspend = 8,
  FlowControlResume = 9,
  SetLineStateMask = 10,
  SetModemStateMask = 11,
  PurgeData = 12,
};
inline constexpr uint8_t kComPortServerOffset = 100;

// SET-CONTROL values the line uses.
inline constexpr uint8_t kControlNoFlow = 1;
inline constexpr uint8_t kControlHardwareFlow = 3;
inline constexpr uint8_t kControlDtrOn = 8;
inline constexpr uint8_t kControlDtrOff = 9;
inline constexpr uint8_t kControlRtsOn = 11;
inline constexpr uint8_t kControlRtsOff = 12;
// PURGE-DATA: what the server throws away. "Receive" is what the server has
// received from its device and not yet sent us; "transmit" what it has from
// us and not yet put out on the device.
inline constexpr uint8_t kPurgeReceive = 1;
inline constexpr uint8_t kPurgeTransmit = 2;
inline constexpr uint8_t kPurgeBoth = 3;
// NOTIFY-LINESTATE: the device lost received bytes (an overrun).
inline constexpr uint8_t kLineStateOverrun = 0x02;
// NOTIFY-MODEMSTATE holds the modem-status bits as the UART has them: CTS
// 0x10 and DSR 0x20, as line/serial_port.h names them.

// The client's messages. The parity code is the driver's (0 none, 1 odd,
// 3 even).
std::string ComPortSetBaudRate(uint32_t rate);
std::string ComPortSetDataSize(int dataBits);
std::string ComPortSetParity(int parityCode);
std::string ComPortSetStopSize(int stopBits);
std::string ComPortSetControl(uint8_t value);
std::string ComPortSetLineStateMask(uint8_t mask);
std::string ComPortPurgeData(uint8_t what);

// One message from the server. `valid` is false for a message that is no
// server's (a client's number, an unknown one) or whose value has the
// wrong length; such a message is ignored.
struct ComPortNotice {
  bool valid = false;
  ComPortCommand command = ComPortCommand::Signature;  // without the offset
  uint32_t value = 0;  // the baud rate, or the one value byte; 0 for a signature
  bool operator==(const ComPortNotice&) const = default;
};
ComPortNotice ReadComPortNotice(std::string_view payload);

// The line's settings as they are asked of the server.
struct ComPortSettings {
  uint32_t rate = 0;
  int dataBits = 8;
  int parityCode = 0;  // the driver's: 0 none, 1 odd, 3 even
  int stopBits = 1;
  uint8_t flowControl = kControlNoFlow;
  bool operator==(const ComPortSettings&) const = default;
};

// The client's side of one connection, apart from the bytes. The port tells
// it what it asked and what came back; it says whether the settings have
// been answered and agree, whether received data is still to be thrown away
// after a purge, the modem lines, the overruns the server reported, and
// whether the server has asked us to pause.
class ComPortSession {
 public:
  // How long data is thrown away after a purge whose answer does not come:
  // a server that never answers it must not swallow the line for ever.
  static constexpr int64_t kPurgeAnswerWaitMs = 2000;

  // The settings were sent: they are now awaited.
  void AskedSettings(const ComPortSettings& settings);
  // PURGE-DATA with kPurgeReceive or kPurgeBoth was sent at nowMs: data is
  // thrown away until its answer (the answers to every purge asked), or
  // until kPurgeAnswerWaitMs have passed since the last was asked.
  void AskedPurge(int64_t nowMs);
  // A message from the server, read at nowMs.
  void Take(const ComPortNotice& notice, int64_t nowMs);

  // Every setting asked has been answered (and none since was asked again).
  bool SettingsAnswered() const { return answered_ == kAllSettings; }
  // The answers that have come agree with what was asked.
  bool SettingsAgree() const { return !disagreed_; }
  const ComPortSettings& Asked() const { return asked_; }
  // What the server answered, for the settings it answered.
  const ComPortSettings& Answered() const { return answers_; }
  // Received data is to be thrown away: a purge's answer is awaited.
  bool Discarding(int64_t nowMs) const { return purgesAwaited_ > 0 && nowMs < discardUntil_; }
  bool PurgeAnswered() const { return purgesAwaited_ == 0; }
  // CTS and DSR (0x10, 0x20) from the last NOTIFY-MODEMSTATE; both raised
  // before the first, as on a line without modem lines.
  uint8_t ModemStatus() const { return modemStatus_; }
  // How many overruns the server has reported.
  uint64_t Overruns() const { return overruns_; }
  // The server asked us to stop sending (FLOWCONTROL-SUSPEND) and has not
  // yet said to go on.
  bool Suspended() const { return suspended_; }

 private:
  static constexpr unsigned kAllSettings = 0x1f;  // rate, data, parity, stop, flow

  ComPortSettings asked_;
  ComPortSettings answers_;
  unsigned answered_ = kAllSettings;
  bool disagreed_ = false;
  int purgesAwaited_ = 0;
  int64_t discardUntil_ = 0;
  uint8_t modemStatus_ = 0x30;
  uint64_t overruns_ = 0;
  bool suspended_ = false;
};

}  // namespace kestravo
