// The program's only way to the serial line: one port, COM1 or COM2, opened
// from a settings text, with text in and out, buffer clearing and the two
// closes. Every result is one of the status values of serial_driver.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/line_wait.h"
#include "line/line_port.h"
#include "line/serial_port.h"
#include "serial/serial_driver.h"

namespace kestravo {

class Comm {
 public:
  // Over the line each port stands for: a serial device or a line on
  // another machine (line/line_port).
  Comm();
  // The same, with the lock folder and the network's waits given.
  explicit Comm(const LineOptions& options);
  // Over a port of the caller's, which must outlive this.
  explicit Comm(SerialPort& port);
  ~Comm();
  Comm(const Comm&) = delete;
  Comm& operator=(const Comm&) = delete;

  // The console whose one wait watches the line while the port is open,
  // through which the line waits on its own (a connection, a server's
  // answers), and whose keyboard a send asks, while the line takes nothing,
  // whether Esc was typed.
  void AttachConsole(LineWatch* console);

  // 0 when the port is open; -1 for a settings text that is not accepted,
  // the other port while one is open, or a line that cannot be had, and
  // when the user typed Esc while the line's open waited
  // (LastOpenError().left).
  int16_t CommOpen(const std::string& settings);
  // Why the last CommOpen failed (its status stays -1 whatever the reason):
  // the line's own explanation when it could not be had
  // (DescribeOpenError gives the user's line).
  LineOpenError LastOpenError() const { return openError_; }
  // The number of characters sent (the text's length when all went), or
  // -2, or -4 when bytes queued by CommSendQueued still wait.
  int16_t CommSend(const std::string& text);
  // All bytes received so far, with status 0; empty text with -2 (port not
  // open), -3 (bytes were lost since the buffers were last cleared) or -5
  // (nothing received).
  std::string CommReceive(int16_t& status);
  // Empties both buffers, clears the overflow mark, ends a receive hold.
  // What the device holds unread goes too, and what a server on the network
  // holds both ways.
  void CommFlush();
  // Takes everything received so far and throws it away, the device's own
  // backlog with it, so that none of it turns up later (what the network
  // said before a login, say). The overflow mark stays as CommReceive would
  // leave it; -2 and the rest are nobody's concern here.
  void CommDiscardReceived();
  void CommCloseHangUp();
  void CommCloseKeepLine();
  // The line given, with the call up, to a program that is to run in this
  // process's place: a device's descriptor stays open for it (returned),
  // a line on another machine closes as CommCloseKeepLine closes it (-1).
  // CommReleaseHandedOver then gives up the device's lock file, at the last
  // moment before that program starts.
  int CommHandOver();
  void CommReleaseHandedOver();

  // Clears the buffers (unread bytes are lost) and queues the text for
  // sending: 0, -2, -4, or n > 0 when the transmit buffer filled after n.
  int16_t CommSendQueued(const std::string& text);
  // -1 when no received byte waits, 0 when one does.
  int16_t CommReceiveEmpty();
  int16_t CommReceiveCount();
  int16_t CommSendCount();
  int16_t CommSetDtr(int16_t flag);
  int16_t CommSetRts(int16_t flag);

  bool IsOpen() const { return driver_.IsOpen(); }
  // The open line has gone away (the device hung up or was removed): nothing
  // more will arrive and nothing sent reaches anyone.
  bool LineGone() const { return driver_.LineGone(); }
  // What ended the line once it has gone: "the device hung up or was
  // removed", or for a line on another machine what the server did.
  std::string LineGoneText() const { return driver_.LineGoneText(); }
  // A remark of the line's own, each told once, of something the far end
  // did that the line would not take; empty when none is new.
  std::string TakeLineNote() { return driver_.TakeLineNote(); }
  // The last read of the line took as much as there was room for: more may
  // be waiting in the device. False when it took less, since the device had
  // no more then; what comes later wakes the program's wait.
  bool LineMayHoldMore() const { return driver_.DeviceMayHoldMore(); }
  const SerialDriver& Driver() const { return driver_; }
  SerialDriver& Driver() { return driver_; }

 private:
  void Register();
  void Unregister();

  std::unique_ptr<SerialPort> ownPort_;
  SerialDriver driver_;
  LineOpenError openError_;
  LineWatch* console_ = nullptr;
};

}  // namespace kestravo
