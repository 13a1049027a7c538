// A line on another machine through Telnet with the serial-port control of
// RFC 2217 (rfc2217:HOST:PORT), such as ser2net's telnet(rfc2217)
// accepter: the far end's device is set and its modem lines worked through
// COM-PORT-OPTION messages (line/com_port_option) beside the data
// (line/telnet_link).
//
//   Open       connects, agrees COM-PORT-OPTION, BINARY and SGA, sends the
//              settings (rate, data size, parity, stop size, the flow
//              control for NONE or CTS) and a purge of what the server had
//              received, and waits a bounded time, in the one wait, for the
//              answers: false with the reason when the server does not
//              agree, does not answer, or sets other settings than asked,
//              and false with `left` when the user typed Esc meanwhile
//   Configure  the same settings anew, on the open line, answers awaited
//   Close      DTR left raised with keepLine, else dropped; then the
//              connection given up
//   SetModemControl  DTR and RTS through SET-CONTROL, when they change
//   ModemStatus      CTS and DSR from the server's last modem-state notice
//   DiscardInput     a purge of what the server holds from its device for
//              us, and every data byte up to its answer thrown away
//   DiscardOutput    a purge of what it holds from us for its device
//   LostCount  the overruns the server has reported
//
// A connection the server closes is a line that has gone; so is one whose
// server starts compressing what it sends (line/telnet_link).
//
// The answers to the server's negotiation wait here until the socket takes
// them. A server that sends without reading what it is sent would have
// them pile up: once more than kOutgoingLimit bytes wait, the socket is not
// read at all (the server is then held back by TCP itself) until all of
// them have gone, and the line takes nothing meanwhile, a stalled line. Each of the server's doings
// that the line will not take (that stall, a subnegotiation too long to read) is told once per
// connection through TakeNote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line/com_port_option.h"
#include "line/network_port.h"
#include "line/telnet_link.h"

namespace kestravo {

class Rfc2217Port : public NetworkPort {
 public:
  Rfc2217Port(std::string name, std::string host, uint16_t port, int connectWaitMs = kConnectWaitMs,
              int answerWaitMs = kAnswerWaitMs);
  ~Rfc2217Port() override;

  bool Open(int16_t portNumber, const LineFormat& format) override;
  bool Configure(const LineFormat& format) override;
  void Close(bool keepLine) override;
  void SetModemControl(uint8_t value) override;
  uint8_t ModemStatus() override;
  int Read(uint8_t* buffer, int capacity) override;
  int Write(const uint8_t* data, int count) override;
  void DiscardInput() override;
  void DiscardOutput() override;
  uint64_t LostCount() override { return session_.Overruns(); }
  bool WaitWritable(int timeoutMs) override;
  bool HoldsOwnOutput() const override;
  void SendOwnOutput() override { Flush(); }
  bool ReadHeld() const override { return Held(); }
  std::string TakeNote() override;
  uint64_t ProtocolBytesRead() const override { return protocolBytes_; }

  // What may wait to be sent to the server before it is read no more.
  static constexpr size_t kOutgoingLimit = 65536;

 private:
  // Where the server's data and messages go as they are read.
  struct Reader : TelnetLink::Sink {
    explicit Reader(Rfc2217Port& port) : port_(port) {}
    void Data(const uint8_t* bytes, size_t count) override { port_.Data(bytes, count); }
    void ComPort(std::string_view message) override { port_.ComPort(message); }
    Rfc2217Port& port_;
  };
  void Data(const uint8_t* bytes, size_t count);
  void ComPort(std::string_view message);

  // Hands what the Telnet side has queued to the socket, as far as it
  // takes it; false once the line has gone.
  bool Flush();
  // Reads at most `capacity` bytes of the socket through Telnet; what it
  // gave, as Read does. Reads nothing while Held.
  int ReadThrough(int capacity);
  // More than kOutgoingLimit bytes came to wait for the server, and not all
  // of them have gone since.
  bool Held() const { return held_; }
  void HoldOrRelease();
  // After a read: what the server did besides its data, noted once.
  void Heed();
  enum class Noted { Compression, Skipping, Held };
  void Note(Noted what);
  // The new settings of Configure were not answered, or not as asked, or
  // the line has gone: the reason kept, false.
  bool RefuseNewSettings(bool answered);
  // The steps of Open. Before the connection: a new Telnet side, nothing
  // kept of the connection before. After it, each false with the open
  // failed (or left) when the server does not go along: COM-PORT-OPTION
  // agreed; the line's settings answered as asked and what the server's
  // device had received purged, all by `deadline`.
  void StartAfresh();
  bool AgreeComPort(int64_t deadline, WaitNotice& notice);
  bool SetUpLine(const LineFormat& format, int64_t deadline, WaitNotice& notice);
  // The server closed the connection before the line was ready.
  bool FailClosed();
  // Sends the settings; their answers are then awaited. False once the line
  // has gone.
  bool SendSettings(const LineFormat& format);
  // Waits in the one wait, reading the socket, until `done` holds, the line
  // has gone, the time is up or Esc is typed (left_ then set); true when
  // `done` held.
  template <typename Done>
  bool AwaitUntil(int64_t deadline, Done done, WaitNotice* notice = nullptr);
  // What the user reads while the server's answers are awaited.
  std::string AnswersAwaited() const;
  void SendControl(uint8_t value);
  std::string SettingsText(const ComPortSettings& settings) const;

  int answerWaitMs_;
  std::unique_ptr<TelnetLink> telnet_;
  ComPortSession session_;
  std::string input_;  // data read from the socket and not yet taken by Read
  size_t inputAt_ = 0;
  bool opening_ = false;         // every data byte is from before the open...
  bool openPurgeAsked_ = false;  // ...until the answer to the open's purge
  std::string heard_;            // the first text dropped while opening, for a message
  int dtr_ = -1;                 // the DTR and RTS last sent (-1: none yet)
  int rts_ = -1;
  int64_t now_ = 0;                 // the time of the read whose bytes are being taken
  uint64_t protocolBytes_ = 0;      // read from the socket, and no data for Read
  std::vector<std::string> notes_;  // to be told, in order
  bool toldSkipping_ = false;       // ...once per connection each
  bool toldHeld_ = false;
  bool held_ = false;
  bool left_ = false;  // the last AwaitUntil ended on Esc
  Reader reader_{*this};
};

}  // namespace kestravo
