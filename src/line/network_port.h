// A line on another machine, the part of it that does not depend on what it
// speaks: the TCP connection, made within a bounded wait, its socket
// non-blocking, given up so that what was sent last still reaches the far
// end; its hang-up; its waits; and the messages that say why a connection
// could not be had. The two kinds of network line (line/tcp_port,
// line/rfc2217_port) are NetworkPorts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/line_wait.h"
#include "line/line_options.h"
#include "line/name_lookup.h"
#include "line/serial_port.h"

namespace kestravo {

// How long giving the connection up may take in all: the last bytes handed
// on and the far end's close awaited, whatever the far end sends or does
// not take meanwhile.
inline constexpr int kCloseWaitMs = 400;

enum class ConnectFailure {
  None,
  HostNotFound,
  LookupTimedOut,  // no answer about the name within the time
  Refused,
  NoAnswer,
  Other,
  Left,  // the user typed Esc while it waited
};

struct Connection {
  int fd = -1;  // the connected socket, non-blocking; -1 on failure
  ConnectFailure failure = ConnectFailure::None;
  int error = 0;       // errno of the failure, for Refused and Other
  std::string reason;  // the resolver's words, for HostNotFound
};

// Looks `host` up (line/name_lookup.h) and connects to `port` on each
// address it has in turn, all within `timeoutMs`, every wait in `wait` with
// `notice` shown when due.
Connection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, LineWait& wait,
                      WaitNotice* notice = nullptr);
// The connects of ConnectTcp: each address in turn until one answers, all
// by `deadlineMs`. An address that refuses or fails leads to the next; the
// time running out, or an Esc, ends the tries. The connection, or the
// failure of the last address tried.
Connection ConnectToFirst(const std::vector<HostAddress>& addresses, int64_t deadlineMs,
                          LineWait& wait, WaitNotice* notice = nullptr);

// "5 seconds", "0.3 seconds", "1 second": a wait as the explanations give
// it, to the nearest tenth.
std::string SecondsText(int ms);

// The part of a network line that does not depend on what it speaks.
class NetworkPort : public SerialPort {
 public:
  // `name` as the user gave it (tcp:HOST:PORT), for the messages.
  NetworkPort(std::string name, std::string host, uint16_t port, int connectWaitMs);
  ~NetworkPort() override;
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  LineOpenError LastOpenError() const override { return lastOpenError_; }
  void SetLineWait(LineWait& wait) override { wait_ = &wait; }
  // The line was named on the command line: the messages point there.
  void NamedOnCommandLine() { commandLine_ = true; }
  bool WaitWritable(int timeoutMs) override;
  void Pause(int timeoutMs) override;
  int Fd() const override { return fd_; }
  bool Gone() const override { return gone_; }
  void MarkGone() override;
  // "the server at HOST port PORT closed the connection", or what broke it.
  std::string GoneText() const override;

 protected:
  // Connects, "Connecting to HOST:PORT ..." shown once it takes a while;
  // false with the open error set.
  bool Connect(int16_t portNumber);
  // Gives the connection up: the far end is told and, until `deadlineMs`
  // (kCloseWaitMs from now unless given) or an Esc, its own close awaited.
  void Disconnect(int64_t deadlineMs = -1);
  // The open failed: the error and its explanation, the connection given up.
  bool Fail(const std::string& why, int error = 0);
  // The user typed Esc while the open waited: no failure to tell.
  bool Leave();
  // "HOST:PORT", the host in brackets when it is an IPv6 address.
  std::string HostAndPort() const;
  // The first words of every explanation: "COM1: stands for NAME (VARIABLE)",
  // or "(named on the command line)".
  std::string Subject() const;
  // "the server at HOST port PORT", for what the line tells the user.
  std::string ServerText() const;
  // The line has gone, for the reason given (to follow "The line has gone: ").
  void LineGone(std::string why);
  // A change of the open line's settings failed: "COM1: stands for NAME
  // (VARIABLE), but " and `why` kept as the reason; false. The line stays
  // as it is.
  bool RefuseSettings(const std::string& why);

  // Reads what the socket has, at most `capacity` bytes: the number read,
  // 0 when nothing is there, -1 once the far end has closed or failed (the
  // line is then gone).
  int ReadSocket(uint8_t* buffer, int capacity);
  // Sends what it takes of `bytes` now: the number taken, -1 once the
  // connection has failed.
  int WriteSocket(const uint8_t* bytes, int count);
  // Throws away what the socket holds now.
  void DrainSocket();
  // The line's rate, for how long what was sent last takes to go out from
  // the server's device.
  void SetRate(int32_t rate) { rate_ = rate; }
  // `bytes` of data were handed to the socket now.
  void Sent(int bytes);
  // How many bytes the socket holds unread now.
  size_t Unread() const;

  int fd_ = -1;
  bool gone_ = false;
  LineOpenError lastOpenError_;
  LineWait* wait_ = &PlainLineWait();

 private:
  std::string goneWhy_;  // why the line went, when it is known
  std::string name_;
  std::string host_;
  uint16_t port_ = 0;
  int connectWaitMs_ = kConnectWaitMs;
  // What may still be on its way out of the server's device: a server that
  // sees the connection end gives its device up, and what the device had
  // not sent yet goes with it (the password answered last, say).
  int32_t rate_ = 0;
  int64_t unsent_ = 0;  // bytes, as of lastSentAt_
  int64_t lastSentAt_ = 0;
  bool commandLine_ = false;
};

}  // namespace kestravo
