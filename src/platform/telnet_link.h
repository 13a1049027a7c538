// Telnet for a line on another machine, bytes in and bytes out, no I/O: the
// server's bytes are read into data and COM-PORT-OPTION messages, and what
// we send is escaped and framed, by Debian's libtelnet. The negotiation's
// answers are our own (platform/telnet_options): libtelnet's own rules say
// nothing when a server refuses an option offered to it, and a refusal of
// COM-PORT-OPTION must be told apart from a server that stays silent, so
// libtelnet runs in its proxy mode, which hands every negotiation over.
//
// A server's IAC IAC is one data byte 255; no other IAC sequence reaches the
// data. libtelnet is loaded when the first link is made, so that a program
// on a serial device never maps it. One habit of libtelnet stays: a server that sends the start of
// COMPRESS2 compression (which we never agree to) has what follows inflated
// as compressed text, and what is not compressed lost. A server that keeps
// to the negotiation never sends it.
#pragma once

#include <cstddef>  // before libtelnet's header, in telnet_link.cpp
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/telnet_options.h"

namespace kestravo {

class TelnetLink {
 public:
  // Loads libtelnet the first time; see Ready.
  TelnetLink();
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Queues the client's offers: WILL COM-PORT-OPTION, BINARY and SGA both
  // ways.
  void Start();
  // Where the server's bytes go once read, in the order they came.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void Data(const uint8_t* bytes, size_t count) = 0;
    // One COM-PORT-OPTION message, unescaped, without the option byte.
    virtual void ComPort(std::string_view message) = 0;
  };

  // Reads the server's bytes, however a read cut them, into `sink`; answers
  // to its negotiation are queued.
  void Receive(const uint8_t* bytes, size_t count, Sink& sink);
  // Queues data for the server, each 255 doubled.
  void SendData(const uint8_t* bytes, size_t count);
  // Queues one COM-PORT-OPTION message (a payload of platform/com_port_option).
  void SendComPort(std::string_view message);

  // What is queued for the server, in order; the caller takes what it sent.
  std::string& Outgoing() { return outgoing_; }

  // libtelnet was loaded and made its state: without it nothing is read
  // or sent, and LoadError says why.
  bool Ready() const;
  static std::string LoadError();

  const TelnetOptions& Options() const { return options_; }
  // How many times libtelnet found the server's bytes malformed.
  int ProtocolErrors() const { return protocolErrors_; }

 private:
  struct State;
  friend struct TelnetEvents;
  void Answer(TelnetNegotiation negotiation);
  void Negotiate(TelnetNegotiation negotiation);

  std::unique_ptr<State> state_;
  TelnetOptions options_;
  std::string outgoing_;
  Sink* sink_ = nullptr;
  int protocolErrors_ = 0;
};

}  // namespace kestravo
