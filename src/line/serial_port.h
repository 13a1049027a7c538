// The serial line as the driver sees it: the few things a UART and its
// modem lines do, behind one small interface. The machine's tty device
// (line/tty_port), a line on another machine over TCP
// (line/tcp_port, line/rfc2217_port), chosen by the name the port
// stands for (line/line_port), and the scripted port of the tests
// implement it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/line_wait.h"

namespace kestravo {

// Rate and frame of the line, both as the PC's controller is programmed
// (line-control value, divisor latch) and decoded for a device that takes
// them as plain settings.
struct LineFormat {
  int32_t rate = 0;        // bits per second, one of the twelve rates
  int16_t dataBits = 8;    // 5 to 8
  int16_t parityCode = 0;  // 0 none, 1 odd, 3 even
  int16_t stopBits = 1;    // 1 or 2
  int16_t handshake = 0;   // 0 NONE, 1 CTS: for a line whose far end does the flow control
  uint8_t lineControl = 0;
  uint16_t divisor = 0;
};

// Modem-control bits (as the UART's modem-control register holds them).
inline constexpr uint8_t kModemDtr = 0x01;
inline constexpr uint8_t kModemRts = 0x02;
inline constexpr uint8_t kModemOut2 = 0x08;
// Modem-status bits.
inline constexpr uint8_t kModemCts = 0x10;
inline constexpr uint8_t kModemDsr = 0x20;

// Why the last Open of a line failed, for the message the user reads.
struct LineOpenError {
  LineOpenError(int16_t port = 0, std::string what = {}, int errorNumber = 0, bool isLocked = false)
      : portNumber(port), device(std::move(what)), error(errorNumber), locked(isLocked) {}

  int16_t portNumber = 0;    // 0 COM1, 1 COM2
  std::string device;        // what the port stands for, e.g. /dev/ttyS0
  int error = 0;             // the system's error number; 0 when none is known
  bool locked = false;       // another program holds the device's lock
  long lockHolder = 0;       // the PID its lock file names, 0 when none does
  std::string lockFile;      // that lock file
  bool commandLine = false;  // the line was named on the command line, not by the port's variable
  // For a device the user may not open: whose it is, and whether a group
  // could help (known false when the device could not be looked at).
  struct Access {
    bool known = false;
    std::string owner;     // the owner's name (or number)
    std::string group;     // the group's name (or number)
    unsigned mode = 0;     // the permission bits
    bool inGroup = false;  // this process is in that group already
  } access;
  // The line's own account of the failure and what mends it, one line for
  // the user; empty when the open did not get as far as a line.
  std::string explanation;
  // The user typed Esc while the open (or the change of settings) waited:
  // no failure to tell, the program leaves as Esc leaves there.
  bool left = false;
};

// What the user reads after the open failed: the line's explanation, or
// for settings refused before any line was tried, that.
inline std::string DescribeOpenError(const LineOpenError& error) {
  if (!error.explanation.empty()) return error.explanation;
  return std::string(error.portNumber == 0 ? "COM1" : "COM2") +
         ": the port's settings are not accepted.";
}

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Takes the line of port number 0 (COM1) or 1 (COM2) for this program
  // alone, in raw mode with the given rate and frame, anything that arrived
  // before thrown away. False when the line cannot be had.
  virtual bool Open(int16_t portNumber, const LineFormat& format) = 0;
  // Why the last Open failed; error 0 after one that succeeded. After a
  // Configure that failed, why it did (`left` when the user typed Esc in
  // its wait).
  virtual LineOpenError LastOpenError() const { return {}; }
  // Where the line waits when it must (a connection, a server's answers, a
  // transmitter that takes nothing): the program's one wait, through the
  // console. A line not given one waits in a plain poll.
  virtual void SetLineWait(LineWait&) {}
  // Changes rate and frame of the open line. False when the line refuses,
  // with the reason in LastOpenError.
  virtual bool Configure(const LineFormat& format) = 0;
  // Gives the line back. With keepLine DTR stays raised after the program
  // has ended (no hang-up on close); otherwise the line may hang up.
  virtual void Close(bool keepLine) = 0;
  // Gives the open line, with its call kept up, to a program that is to run
  // in this process's place (exec). A device stays open for it on the
  // descriptor returned, so that no close comes between the two programs:
  // DTR raised and HUPCL cleared, its settings as the call has them, out of
  // exclusive mode and unlocked so that the program's own open and lock
  // succeed, blocking, and kept across the exec. A line that cannot outlive
  // the exec (a line on another machine) is closed as Close(true) closes
  // it, and -1 returned. Either way the line counts as closed here.
  virtual int HandOver() {
    Close(true);
    return -1;
  }
  // At the last moment before the exec: gives up what still keeps other
  // programs off the line handed over (a device's lock file, whose PID the
  // program would find alive, being its own).
  virtual void ReleaseHandedOver() {}

  // Writes the modem-control lines (DTR, RTS; OUT2 has no meaning off the
  // PC). A line without modem lines ignores it.
  virtual void SetModemControl(uint8_t value) = 0;
  // CTS and DSR as modem-status bits; a line without modem lines reports
  // both raised, so that it can be written to in handshake CTS.
  virtual uint8_t ModemStatus() = 0;

  // Reads what has arrived without waiting: the number of bytes, 0 when
  // nothing is there, -1 once the line has gone.
  virtual int Read(uint8_t* buffer, int capacity) = 0;
  // Hands bytes to the transmitter without waiting: the number taken (0
  // when it is busy), -1 once the line has gone.
  virtual int Write(const uint8_t* data, int count) = 0;
  // Throws away what has arrived and not been read yet, in the device and on
  // its way to it, not only in the driver's ring: text the program throws
  // away must not turn up later. A line that holds nothing of its own does
  // nothing.
  virtual void DiscardInput() {}
  // Throws away what was handed to the line and has not gone out yet, where
  // the line keeps such a store apart from the device (a server on the
  // network holds what it has yet to write to its device). What a device
  // took goes out, as what the UART had taken did.
  virtual void DiscardOutput() {}
  // How many received bytes the line itself has lost since it was opened
  // (the device's own overrun counts); 0 where it counts none. A rise means
  // text was lost before the program could take it.
  virtual uint64_t LostCount() { return 0; }

  // Blocks until the transmitter can take a byte or timeoutMs passed; true
  // when it can. An Esc typed meanwhile ends the wait (false).
  virtual bool WaitWritable(int timeoutMs) = 0;
  // Blocks for timeoutMs: a wait for the modem lines to change, which give
  // no event of their own. An Esc typed meanwhile ends it.
  virtual void Pause(int timeoutMs) = 0;

  // The descriptor to watch in the program's one wait (-1 when none).
  virtual int Fd() const = 0;
  // True once the line has gone away under the program (hung up, the
  // adapter pulled out); it stays so until Close.
  virtual bool Gone() const = 0;
  // The wait saw a hang-up or an error on the descriptor.
  virtual void MarkGone() = 0;
  // What ended the line, once it has gone, to follow "The line has gone: ".
  virtual std::string GoneText() const { return "the device hung up or was removed"; }

  // A line may hold bytes of its own for the far end, apart from what the
  // driver wrote (a network line's answers to its server's negotiation):
  // the one wait then watches for the line to take them, and SendOwnOutput
  // hands them on as far as it takes them, without waiting.
  virtual bool HoldsOwnOutput() const { return false; }
  virtual void SendOwnOutput() {}
  // The line reads nothing for now: more of its own bytes wait than it
  // keeps (a server that sends without reading what it is sent), and the
  // far end is held back, as by flow control, until they have gone. The
  // one wait does not watch it for reading meanwhile.
  virtual bool ReadHeld() const { return false; }

  // Bytes the line read from its descriptor that were no data (a network
  // line's Telnet commands and subnegotiations, data thrown away after a
  // purge), so far: the one wait counts them as the line's activity as much
  // as the data.
  virtual uint64_t ProtocolBytesRead() const { return 0; }

  // A remark of the line's own for the user, each told once: something its
  // far end did that the line would not take. Empty when there is none new.
  virtual std::string TakeNote() { return {}; }
};

}  // namespace kestravo
