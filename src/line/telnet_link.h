// Telnet for a line on another machine, bytes in and bytes out, no I/O: the
// server's bytes are read into data and COM-PORT-OPTION messages, and what
// we send is escaped and framed (RFC 854 and 855). The negotiation's
// answers are those of line/telnet_options.
//
// Reading, byte by byte and however the reads cut the stream:
//   - IAC IAC is one data byte 255; every other byte outside a command is
//     data as it came (a CR NUL too: the driver drops NULs);
//   - IAC WILL, WONT, DO or DONT and the option byte is a negotiation,
//     answered; IAC and any other byte is a command that carries nothing
//     for the line (NOP, GA, a break, a stray SE);
//   - IAC SB, the option byte, the body and IAC SE is a subnegotiation. It
//     is never data, whatever its length: a body that passes
//     kSubnegotiationLimit bytes is skipped to its IAC SE, its bytes past
//     the limit counted, and none of it delivered; one that never ends
//     takes the rest of the stream with it. A COM-PORT-OPTION message of
//     the limit or less goes to the sink, unescaped; other options' go
//     nowhere. An IAC with anything but IAC or SE after it inside a body is
//     malformed: the pair is dropped and the message with it.
//   - A subnegotiation of COMPRESS2 is the start of a compressed stream,
//     which we never agree to and never inflate: from there on nothing the
//     server sends is read at all (CompressionRefused), since none of it
//     could be read as it was meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/telnet_options.h"

namespace kestravo {

// The longest subnegotiation body read, in bytes after unescaping: far above
// the longest COM-PORT-OPTION message a server sends (a signature text, the
// others five bytes at most).
inline constexpr size_t kSubnegotiationLimit = 1024;
inline constexpr uint8_t kTelnetCompress2 = 86;

class TelnetLink {
 public:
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
  // Queues one COM-PORT-OPTION message (a payload of line/com_port_option).
  void SendComPort(std::string_view message);

  // What is queued for the server, in order; the caller takes what it sent.
  std::string& Outgoing() { return outgoing_; }

  const TelnetOptions& Options() const { return options_; }
  // Bytes of subnegotiations past kSubnegotiationLimit, skipped unread.
  uint64_t SkippedBytes() const { return skipped_; }
  // The server started a compressed stream: nothing more of it is read.
  bool CompressionRefused() const { return state_ == State::Refused; }
  // How many malformed pairs (IAC and a byte that has no place there) came
  // inside subnegotiations.
  int ProtocolErrors() const { return protocolErrors_; }

 private:
  enum class State : uint8_t {
    Data,
    Iac,          // after an IAC in the data
    Negotiation,  // after IAC and a verb: the option byte comes
    SubOption,    // after IAC SB: the option byte comes
    Sub,          // in a body
    SubIac,       // after an IAC in a body
    Refused,      // after the start of compression: nothing is read
  };

  void Negotiate(TelnetNegotiation negotiation);
  void BodyByte(uint8_t byte);
  void EndSubnegotiation(Sink& sink);

  TelnetOptions options_;
  std::string outgoing_;
  State state_ = State::Data;
  uint8_t verb_ = 0;
  uint8_t subOption_ = 0;
  bool subMalformed_ = false;
  bool subTooLong_ = false;
  std::string body_;
  uint64_t skipped_ = 0;
  int protocolErrors_ = 0;
};

}  // namespace kestravo
