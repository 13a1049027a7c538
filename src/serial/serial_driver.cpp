#include "serial/serial_driver.h"

#include <algorithm>

namespace kestravo {
namespace {

constexpr std::array<int32_t, 12> kRates = {110,  150,  300,   600,   1200,  2400,
                                            4800, 9600, 19200, 38400, 57600, 115200};

// Modem-control values of the hold and of its end: DTR and OUT2 stay raised.
constexpr uint8_t kHoldModemControl = kModemDtr | kModemOut2;              // 09h
constexpr uint8_t kFreeModemControl = kModemDtr | kModemRts | kModemOut2;  // 0Bh

constexpr int16_t kHandshakeCts = 1;

int16_t Advance(int16_t position, int by) {
  return static_cast<int16_t>((position + by) % kRingSize);
}

}  // namespace

int32_t RateFor(int16_t baudCode) {
  if (baudCode < 1 || baudCode > static_cast<int16_t>(kRates.size())) return 0;
  return kRates[static_cast<size_t>(baudCode - 1)];
}

int16_t BaudCodeFor(int32_t rate) {
  for (size_t i = 0; i < kRates.size(); ++i) {
    if (kRates[i] == rate) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

uint16_t DivisorFor(int16_t baudCode) {
  const int32_t rate = RateFor(baudCode);
  if (rate == 0) return 0;
  return static_cast<uint16_t>((115200 + rate / 2) / rate);
}

uint8_t LineControlValue(int16_t dataBits, int16_t stopBits, int16_t parityCode) {
  return static_cast<uint8_t>((dataBits - 5) + 4 * (stopBits - 1) + 8 * parityCode);
}

int16_t SerialDriver::Open(int16_t portNumber, int16_t baudCode, int16_t parityCode,
                           int16_t stopBits, int16_t dataBits, int16_t handshake) {
  openError_ = LineOpenError{portNumber, "", 0, false};
  if (openMark_ != 0 && portNumber != portNumber_) return kCommRefused;
  // A refused open leaves the open port exactly as it was, its handshake
  // mode included.
  if (portNumber < 0 || portNumber > 1) return kCommRefused;
  if (dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) return kCommRefused;
  if (parityCode != 0 && parityCode != 1 && parityCode != 3) return kCommRefused;
  if (RateFor(baudCode) == 0) return kCommRefused;

  LineFormat format;
  format.rate = RateFor(baudCode);
  format.dataBits = dataBits;
  format.parityCode = parityCode;
  format.stopBits = stopBits;
  format.lineControl = LineControlValue(dataBits, stopBits, parityCode);
  format.divisor = DivisorFor(baudCode);
  format.handshake = handshake;

  if (openMark_ != 0) {
    if (!port_.Configure(format)) {
      openError_ = port_.LastOpenError();
      return kCommRefused;
    }
    handshake_ = handshake;
    return kCommDone;
  }

  const bool opened = port_.Open(portNumber, format);
  openError_ = port_.LastOpenError();
  if (!opened) return kCommRefused;
  portNumber_ = portNumber;
  handshake_ = handshake;
  WriteModemControl(static_cast<uint8_t>(modemControl_ | kModemDtr | kModemRts | kModemOut2));
  openMark_ = 1;
  hangUpSeen_ = false;
  // The port's open has thrown away what arrived before it.
  ClearRings();
  return kCommDone;
}

void SerialDriver::CloseHangUp() {
  if (openMark_ == 0) return;
  WriteModemControl(0x00);
  port_.Close(false);
  openMark_ = 0;
}

void SerialDriver::CloseKeepLine() {
  if (openMark_ == 0) return;
  WriteModemControl(kModemDtr);
  port_.Close(true);
  openMark_ = 0;
}

int SerialDriver::HandOver() {
  if (openMark_ == 0) return -1;
  const int fd = port_.HandOver();
  openMark_ = 0;
  return fd;
}

void SerialDriver::Reset() {
  // Text thrown away must not turn up later from the device's own buffer.
  port_.DiscardInput();
  ClearRings();
}

void SerialDriver::Flush() {
  Reset();
  port_.DiscardOutput();
}

void SerialDriver::DiscardReceived() {
  if (openMark_ == 0) return;
  port_.DiscardInput();
  EmptyReceiveRing();
}

void SerialDriver::ClearRings() {
  transmitWrite_ = transmitRead_ = transmitCount_ = 0;
  overflowMark_ = 0;
  EmptyReceiveRing();
  // Losses counted before the reset went with the text thrown away here.
  lostSeen_ = port_.LostCount();
}

void SerialDriver::EmptyReceiveRing() {
  receiveWrite_ = receiveRead_ = receiveCount_ = 0;
  deviceEmpty_ = true;
  servedEmpty_ = false;
  if (holdMark_ != 0) {
    WriteModemControl(kFreeModemControl);
    holdMark_ = 0;
  }
}

int16_t SerialDriver::PolledByteOutput(uint8_t byte) {
  if (openMark_ == 0) return kCommNotOpen;
  // The first look does not wait. After it the wait goes in slices: in
  // handshake CTS because the modem lines give no event, so CTS and DSR are
  // looked at after each; with a key watch so that an Esc typed meanwhile
  // ends the wait, however long the transmitter stays busy. Otherwise one
  // wait covers the rest of the time-out.
  const bool cts = handshake_ == kHandshakeCts;
  const int slice = cts ? kModemPollMs : keyWatch_ != nullptr ? kKeyWatchMs : kTransmitTimeOutMs;
  int waited = 0;
  int wait = 0;
  for (;;) {
    const bool writable = port_.WaitWritable(wait);
    if (port_.Gone()) return kCommTimeOut;
    const bool modemReady =
        !cts || (port_.ModemStatus() & (kModemCts | kModemDsr)) == (kModemCts | kModemDsr);
    if (writable && modemReady) {
      const int written = port_.Write(&byte, 1);
      if (written == 1) return kCommDone;
      if (written < 0) return kCommTimeOut;
    } else if (writable) {
      port_.Pause(wait);
    }
    waited += wait;
    if (waited >= kTransmitTimeOutMs) return kCommTimeOut;
    if (keyWatch_ != nullptr && keyWatch_->EscTyped()) return kCommTimeOut;
    wait = std::min(slice, kTransmitTimeOutMs - waited);
  }
}

int16_t SerialDriver::PolledTextOutput(std::string_view text) {
  if (openMark_ == 0) return kCommNotOpen;
  if (transmitCount_ > 0) return kCommTimeOut;
  for (size_t i = 0; i < text.size(); ++i) {
    const int16_t status = PolledByteOutput(static_cast<uint8_t>(text[i]));
    // Nothing sent at all is a failure, not a count of 0 that would read
    // like an empty text sent.
    if (status != kCommDone) return i == 0 ? status : static_cast<int16_t>(i);
  }
  return static_cast<int16_t>(text.size());
}

int16_t SerialDriver::QueuedTextOutput(std::string_view text) {
  if (openMark_ == 0) return kCommNotOpen;
  Reset();
  if (text.empty()) return kCommDone;
  const int16_t first = PolledByteOutput(static_cast<uint8_t>(text[0]));
  if (first != kCommDone) return first;
  int16_t result = kCommDone;
  for (size_t i = 1; i < text.size(); ++i) {
    transmitRing_[static_cast<size_t>(transmitWrite_)] = static_cast<uint8_t>(text[i]);
    transmitWrite_ = Advance(transmitWrite_, 1);
    ++transmitCount_;
    if (transmitCount_ == kRingSize) {
      result = static_cast<int16_t>(i + 1);
      break;
    }
  }
  // The transmitter took the first byte, so it is free for the queue at once.
  TransmitSide();
  return result;
}

bool SerialDriver::DrainTransmit() {
  int waited = 0;
  while (transmitCount_ > 0 && openMark_ != 0 && !port_.Gone() && waited < kTransmitTimeOutMs) {
    const int16_t before = transmitCount_;
    if (port_.WaitWritable(kModemPollMs)) TransmitSide();
    if (transmitCount_ != before) continue;
    waited += kModemPollMs;
    if (keyWatch_ != nullptr && keyWatch_->EscTyped()) break;
  }
  return transmitCount_ == 0;
}

int16_t SerialDriver::TakeAll(std::array<uint8_t, kRingSize>& destination, int16_t& count) {
  count = 0;
  if (openMark_ == 0) return kCommNotOpen;
  if (receiveCount_ == 0) return kCommNothing;
  const int16_t status = overflowMark_ != 0 ? kCommOverflow : kCommDone;
  const int16_t n = receiveCount_;
  receiveCount_ = static_cast<int16_t>(receiveCount_ - n);
  const int firstPart = std::min<int>(n, kRingSize - receiveRead_);
  std::copy_n(receiveRing_.begin() + receiveRead_, firstPart, destination.begin());
  std::copy_n(receiveRing_.begin(), n - firstPart, destination.begin() + firstPart);
  receiveRead_ = Advance(receiveRead_, n);
  count = n;
  if (holdMark_ != 0 && receiveCount_ < kReleaseBelow) {
    WriteModemControl(kFreeModemControl);
    holdMark_ = 0;
  }
  return status;
}

int16_t SerialDriver::SetDtr(int16_t flag) {
  if (openMark_ == 0) return kCommNotOpen;
  WriteModemControl(flag != 0 ? static_cast<uint8_t>(modemControl_ | kModemDtr)
                              : static_cast<uint8_t>(modemControl_ & ~kModemDtr));
  return kCommDone;
}

int16_t SerialDriver::SetRts(int16_t flag) {
  if (openMark_ == 0) return kCommNotOpen;
  WriteModemControl(flag != 0 ? static_cast<uint8_t>(modemControl_ | kModemRts)
                              : static_cast<uint8_t>(modemControl_ & ~kModemRts));
  return kCommDone;
}

uint32_t SerialDriver::ReceiveHandler() {
  servedEmpty_ = false;
  if (openMark_ == 0 || port_.Gone()) return 0;
  // A sender faster than the program could overrun the ring with bytes the
  // program never had the chance to take; a run reads only what fits, in a
  // single read, and the device keeps the rest for the next.
  const int room = kRingSize - receiveCount_;
  if (room == 0) {
    deviceEmpty_ = false;
    return 0;
  }
  std::array<uint8_t, kRingSize> chunk;
  const int n = port_.Read(chunk.data(), room);
  deviceEmpty_ = n < room;
  if (n <= 0) return 0;
  bytesRead_ += static_cast<uint64_t>(n);
  // The device lost bytes of its own (an overrun) before these: the text no
  // longer reads as it was sent.
  const uint64_t lost = port_.LostCount();
  if (lost > lostSeen_) overflowMark_ = 1;
  lostSeen_ = lost;
  for (int i = 0; i < n; ++i) Receive(chunk[static_cast<size_t>(i)]);
  return static_cast<uint32_t>(n);
}

void SerialDriver::ReceivePending() {
  if (servedEmpty_) {
    servedEmpty_ = false;
    return;
  }
  ReceiveHandler();
}

void SerialDriver::Receive(uint8_t byte) {
  if (byte == 0) return;
  receiveRing_[static_cast<size_t>(receiveWrite_)] = byte;
  receiveWrite_ = Advance(receiveWrite_, 1);
  ++receiveCount_;
  if (receiveCount_ > kHoldAbove && handshake_ == kHandshakeCts) {
    if (holdMark_ == 0 || modemControl_ != kHoldModemControl) {
      WriteModemControl(kHoldModemControl);
    }
    holdMark_ = 1;
  }
}

void SerialDriver::TransmitSide() {
  if (openMark_ == 0 || port_.Gone()) return;
  while (transmitCount_ > 0) {
    const int chunk = std::min<int>(transmitCount_, kRingSize - transmitRead_);
    const int n = port_.Write(transmitRing_.data() + transmitRead_, chunk);
    if (n <= 0) break;
    transmitRead_ = Advance(transmitRead_, n);
    transmitCount_ = static_cast<int16_t>(transmitCount_ - n);
  }
}

void SerialDriver::WriteModemControl(uint8_t value) {
  modemControl_ = value;
  port_.SetModemControl(value);
}

int SerialDriver::Fd() const {
  if (openMark_ == 0 || port_.Gone()) return -1;
  return port_.Fd();
}

short SerialDriver::Events() const {
  if (Fd() < 0) return 0;
  // A full ring takes nothing: the line is left to the device until the
  // program has taken what the ring holds. A line that holds back its own
  // reading waits to send what it holds. A line that has hung up takes
  // nothing; only what it still holds is read.
  const bool read = receiveCount_ < kRingSize && !port_.ReadHeld();
  const bool write = (transmitCount_ > 0 || port_.HoldsOwnOutput()) && !hangUpSeen_;
  return static_cast<short>((read ? kLineReadable : 0) | (write ? kLineWritable : 0));
}

LineNews SerialDriver::OnReady(short revents) {
  LineNews news;
  if (openMark_ == 0 || port_.Gone()) return news;
  if ((revents & (kLineReadable | kLineGone)) != 0) {
    // What the line read that was no data (a server's Telnet) is news as
    // much as data: it may have held the server back or brought a note.
    const uint64_t protocol = port_.ProtocolBytesRead();
    news.taken = ReceiveHandler();
    news.taken += static_cast<uint32_t>(port_.ProtocolBytesRead() - protocol);
    news.more = !deviceEmpty_;
    servedEmpty_ = deviceEmpty_;
  }
  if ((revents & kLineWritable) != 0) {
    port_.SendOwnOutput();
    TransmitSide();
  }
  // A hang-up is reported on every later poll, so once the device has given
  // all it held the line is given up and no longer watched; what was read
  // before it stays in the ring.
  if ((revents & kLineGone) != 0) {
    hangUpSeen_ = true;
    if (deviceEmpty_) port_.MarkGone();
  }
  news.changed = port_.Gone();
  return news;
}

}  // namespace kestravo
