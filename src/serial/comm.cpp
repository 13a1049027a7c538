/*
 * Turns a settings text into an open line and passes text between the program and the driver's two
 * rings. While the port is open, the driver is registered with the attached console as its line
 * source, and each close or hand-over withdraws it first. Sending and receiving report failure
 * through status values, and the reason for a refused open is kept separately.
 */
#include "serial/comm.h"

#include <array>

#include "serial/port_settings.h"

namespace kestravo {

Comm::Comm() : Comm(LineOptions{}) {}

Comm::Comm(const LineOptions& options) : ownPort_(MakeLinePort(options)), driver_(*ownPort_) {}

Comm::Comm(SerialPort& port) : driver_(port) {}

Comm::~Comm() {
  // The program leaves through CommCloseKeepLine; anything still open here
  // is given back the same way.
  CommCloseKeepLine();
}

void Comm::AttachConsole(LineWatch* console) {
  // Must come before console_ changes, or the former console would keep pointing at this driver.
  Unregister();
  console_ = console;
  driver_.SetKeyWatch(console);
  driver_.SetLineWait(console != nullptr ? static_cast<LineWait&>(*console) : PlainLineWait());
  if (driver_.IsOpen()) Register();
}

void Comm::Register() {
  if (console_ != nullptr) console_->SetLineSource(&driver_);
}

void Comm::Unregister() {
  // Another source set on the console meanwhile is left in place.
  if (console_ != nullptr && console_->Line() == &driver_) console_->SetLineSource(nullptr);
}

int16_t Comm::CommOpen(const std::string& settings) {
  PortSettingsCodes codes;
  if (!ParsePortSettings(settings, codes)) {
    openError_ = LineOpenError{};
    return kCommRefused;
  }
  const int16_t status = driver_.Open(codes.portNumber, codes.baudCode, codes.parityCode,
                                      codes.stopBits, codes.dataBits, codes.handshake);
  openError_ = driver_.LastOpenError();
  // A refused reopening changes nothing here, so a port already open stays registered.
  if (status == kCommDone) Register();
  return status;
}

int16_t Comm::CommSend(const std::string& text) {
  return driver_.PolledTextOutput(text);
}

std::string Comm::CommReceive(int16_t& status) {
  driver_.ReceivePending();
  driver_.TransmitSide();
  std::array<uint8_t, kRingSize> taken;
  int16_t count = 0;
  status = driver_.TakeAll(taken, count);
  // On kCommOverflow the ring has been emptied too, but its bytes are dropped; the mark stays
  // until the rings are cleared.
  if (status != kCommDone) return std::string();
  return std::string(reinterpret_cast<const char*>(taken.data()), static_cast<size_t>(count));
}

void Comm::CommFlush() {
  driver_.Flush();
}

void Comm::CommDiscardReceived() {
  driver_.DiscardReceived();
}

void Comm::CommCloseHangUp() {
  if (!driver_.IsOpen()) return;
  Unregister();
  driver_.CloseHangUp();
}

void Comm::CommCloseKeepLine() {
  if (!driver_.IsOpen()) return;
  Unregister();
  driver_.CloseKeepLine();
}

int Comm::CommHandOver() {
  if (!driver_.IsOpen()) return -1;
  Unregister();
  return driver_.HandOver();
}

void Comm::CommReleaseHandedOver() {
  driver_.ReleaseHandedOver();
}

int16_t Comm::CommSendQueued(const std::string& text) {
  if (!driver_.IsOpen()) return kCommNotOpen;
  // Queuing resets both rings, so earlier bytes must leave first. A 3000-character text then
  // returns 2049: one sent directly, 2048 queued.
  if (!driver_.DrainTransmit()) return kCommTimeOut;
  return driver_.QueuedTextOutput(text);
}

int16_t Comm::CommReceiveEmpty() {
  driver_.ReceiveHandler();
  return driver_.ReceiveCount() == 0 ? -1 : 0;
}

int16_t Comm::CommReceiveCount() {
  driver_.ReceiveHandler();
  return driver_.ReceiveCount();
}

int16_t Comm::CommSendCount() {
  driver_.TransmitSide();
  return driver_.TransmitCount();
}

int16_t Comm::CommSetDtr(int16_t flag) {
  return driver_.SetDtr(flag);
}

int16_t Comm::CommSetRts(int16_t flag) {
  return driver_.SetRts(flag);
}

}  // namespace kestravo
