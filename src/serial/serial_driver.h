// The serial driver: the receive and transmit rings, the NUL filter, the
// overflow and hold rules, polled and queued output, and the modem lines,
// over a SerialPort. There is no interrupt: the receive handler runs when the
// program's one wait finds the line readable (and before every take-all), the
// transmit side when the line is writable and bytes are queued.
//
// The handler's run is a read, and the device keeps what is not read yet:
// a run reads at most the ring's free room, and the line is not watched for
// reading while the ring is full, so the ring itself never overflows. The
// device's buffer (and its flow control) holds the sender back meanwhile, as
// RTS would. Bytes are lost only where the device loses them; its own count
// of overruns rising sets the overflow mark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/line_source.h"
#include "base/line_wait.h"
#include "line/serial_port.h"

namespace kestravo {

// Status values shared by the driver and the communications interface.
inline constexpr int16_t kCommDone = 0;
inline constexpr int16_t kCommRefused = -1;
inline constexpr int16_t kCommNotOpen = -2;
inline constexpr int16_t kCommOverflow = -3;
inline constexpr int16_t kCommTimeOut = -4;
inline constexpr int16_t kCommNothing = -5;

inline constexpr int kRingSize = 2048;
// In handshake CTS, RTS drops when more than this many bytes are unread...
inline constexpr int kHoldAbove = 1800;
// ...and is raised again by a take-all that leaves fewer than this.
inline constexpr int kReleaseBelow = 100;
// How long polled output waits for the transmitter (and in handshake CTS for
// CTS and DSR) before it gives up with a time-out: far above one character
// time at 110 baud, short enough that a dead line does not freeze the screen.
inline constexpr int kTransmitTimeOutMs = 2000;
// In handshake CTS the modem lines are looked at this often while waiting.
inline constexpr int kModemPollMs = 10;
// While polled output waits for a busy transmitter, the keyboard (the
// KeyWatch) is asked this often whether Esc was typed.
inline constexpr int kKeyWatchMs = 10;

// Baud codes 1 to 12 and their rates; 0 for any other code.
int32_t RateFor(int16_t baudCode);
// The baud code of a rate, 0 when it is not one of the twelve.
int16_t BaudCodeFor(int32_t rate);
// 115200 / rate to the nearest whole number; 0 for an unknown code.
uint16_t DivisorFor(int16_t baudCode);
// (data bits - 5) + 4 * (stop bits - 1) + 8 * parity code.
uint8_t LineControlValue(int16_t dataBits, int16_t stopBits, int16_t parityCode);

class SerialDriver : public LineSource {
 public:
  explicit SerialDriver(SerialPort& port) : port_(port) {}
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // What polled output asks, between slices of its wait for a busy
  // transmitter, whether the user has typed Esc; with it the wait ends at
  // once, as a time-out. Null: nothing is asked.
  void SetKeyWatch(KeyWatch* watch) { keyWatch_ = watch; }
  // Where the port waits on its own (base/line_wait.h).
  void SetLineWait(LineWait& wait) { port_.SetLineWait(wait); }

  // Opens port 0 (COM1) or 1 (COM2). The other port while one is open, or a
  // frame outside 5-8 data bits, 1-2 stop bits, parity 0/1/3, baud code
  // 1-12: -1, nothing changed. The open port again: new rate, frame and
  // handshake, buffers and marks kept. A first open: rings reset, DTR and
  // RTS raised.
  int16_t Open(int16_t portNumber, int16_t baudCode, int16_t parityCode, int16_t stopBits,
               int16_t dataBits, int16_t handshake);
  // Why the last Open failed: the port's reason when it got as far as the
  // port, else one without a device (the settings were refused).
  LineOpenError LastOpenError() const { return openError_; }
  // DTR and RTS dropped, so a modem hangs up.
  void CloseHangUp();
  // DTR left raised, so a modem keeps the call after the program has ended.
  void CloseKeepLine();
  // The open line given, with its call and its modem lines as they are, to
  // the program that is to run in this one's place (SerialPort::HandOver):
  // the descriptor left open for it, or -1 for a line closed instead. The
  // port counts as closed from here on.
  int HandOver();
  // Just before that program starts: the line's last hold on the device.
  void ReleaseHandedOver() { port_.ReleaseHandedOver(); }
  // Empties both rings, clears the overflow mark and ends a hold; what the
  // device holds unread goes too.
  void Reset();
  // A reset, and what the line still holds for sending goes too: the
  // buffers emptied both ways, wherever the line keeps them.
  void Flush();
  // Throws away every received byte not taken yet, in the ring and in the
  // device, as a take-all whose bytes nobody wants (a hold ends as after
  // one); the overflow mark stays as it was.
  void DiscardReceived();

  // One byte through the transmitter: 0, -2, or -4 when it stayed busy (or
  // in handshake CTS, CTS or DSR stayed down) for the time-out, or the key
  // watch reported Esc while it was busy.
  int16_t PolledByteOutput(uint8_t byte);
  // The text byte by byte: its length, the number sent before a time-out,
  // -4 when not even the first byte went (or, without sending, while queued
  // bytes still wait), -2.
  int16_t PolledTextOutput(std::string_view text);
  // Resets (unread received bytes are lost), sends the first byte polled and
  // queues the rest: 0, -2, the first byte's failure, or the number of
  // characters taken when the transmit ring filled.
  int16_t QueuedTextOutput(std::string_view text);
  // Lets the transmit side work until the ring is empty, the time-out has
  // passed or the key watch reports Esc; true when it emptied.
  bool DrainTransmit();

  // Moves every unread byte into `destination`: status 0, -2, -3 (overflow
  // mark set, the bytes are still moved) or -5; `count` is the number moved.
  int16_t TakeAll(std::array<uint8_t, kRingSize>& destination, int16_t& count);

  int16_t ReceiveCount() const { return receiveCount_; }
  int16_t TransmitCount() const { return transmitCount_; }
  int16_t SetDtr(int16_t flag);
  int16_t SetRts(int16_t flag);

  // Reads what the line has for us, at most the ring's free room, through
  // the receive rules: the number of bytes read.
  uint32_t ReceiveHandler();
  // The handler's run before a take-all: left out when the run just before
  // it was the wait's serving and found the device empty, since that wait
  // has only now read it; what comes meanwhile wakes the next wait. So a
  // wake-up of a trickling line costs one read.
  void ReceivePending();
  // The last run of the handler may have left bytes in the device: it read
  // as much as there was room for, or had no room. False after a run that
  // read less than it asked for (the device had no more then).
  bool DeviceMayHoldMore() const { return !deviceEmpty_; }
  // Hands queued bytes to the line as far as it takes them.
  void TransmitSide();

  // LineSource: the one wait watches the line while it is open and has not
  // gone away; for reading only while the ring has room. A serving reads
  // and writes what the events say and tells what it found; a hang-up seen
  // by the poll gives the line up once the device has given all it held,
  // so that what it still holds is read before the loss is told.
  int Fd() const override;
  short Events() const override;
  LineNews OnReady(short revents) override;
  bool Full() const override { return openMark_ != 0 && receiveCount_ == kRingSize; }
  // Every byte the receive handler has read since the driver was made.
  uint64_t BytesRead() const { return bytesRead_; }

  bool IsOpen() const { return openMark_ != 0; }
  // The open line has gone away under the program (hung up, unplugged).
  bool LineGone() const { return openMark_ != 0 && port_.Gone(); }
  // What ended it, to follow "The line has gone: ".
  std::string LineGoneText() const { return port_.GoneText(); }
  // The line's next remark for the user (SerialPort::TakeNote); empty when
  // none is new or the port is not open.
  std::string TakeLineNote() { return openMark_ != 0 ? port_.TakeNote() : std::string(); }
  int16_t PortNumber() const { return portNumber_; }
  int16_t Handshake() const { return handshake_; }
  bool OverflowMark() const { return overflowMark_ != 0; }
  bool HoldMark() const { return holdMark_ != 0; }
  uint8_t ModemControl() const { return modemControl_; }

 private:
  // Pre: the ring has room (a run reads at most its free room).
  void Receive(uint8_t byte);
  void WriteModemControl(uint8_t value);
  // The rings emptied, the overflow mark cleared, a hold ended; the device
  // left as it is.
  void ClearRings();
  void EmptyReceiveRing();

  SerialPort& port_;
  KeyWatch* keyWatch_ = nullptr;
  LineOpenError openError_;
  uint64_t bytesRead_ = 0;  // every byte the receive handler has read, NULs too
  uint64_t lostSeen_ = 0;   // the device's count of lost bytes at the last look
  bool deviceEmpty_ = true;
  bool servedEmpty_ = false;  // the wait's serving just found the device empty
  bool hangUpSeen_ = false;   // a serving saw the line hang up

  int16_t openMark_ = 0;
  int16_t portNumber_ = 0;
  int16_t handshake_ = 0;
  uint8_t modemControl_ = 0;

  std::array<uint8_t, kRingSize> receiveRing_{};
  int16_t receiveWrite_ = 0;
  int16_t receiveRead_ = 0;
  int16_t receiveCount_ = 0;
  int16_t overflowMark_ = 0;
  int16_t holdMark_ = 0;

  std::array<uint8_t, kRingSize> transmitRing_{};
  int16_t transmitWrite_ = 0;
  int16_t transmitRead_ = 0;
  int16_t transmitCount_ = 0;
};

}  // namespace kestravo
