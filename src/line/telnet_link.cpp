/*
 * Splits a received Telnet byte stream into data, option negotiation and subnegotiations, and
 * frames what goes the other way. Receive is a state machine whose state and partly gathered body
 * outlast the call, so a sequence may be cut at any byte between two reads. Data and COM-PORT
 * messages go to the sink at once, while negotiation answers and both Send methods only append to
 * outgoing_, so the order of calls is the order on the wire.
 */
#include "line/telnet_link.h"

#include <cstring>

#include "line/com_port_option.h"

namespace kestravo {
namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

// A 255 in the payload would read as the start of a command, so it is doubled: 1 255 2 goes out as
// 1 255 255 2.
void AppendEscaped(std::string& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out += static_cast<char>(bytes[i]);
    if (bytes[i] == kIac) out += static_cast<char>(kIac);
  }
}

}  // namespace

void TelnetLink::Start() {
  for (const TelnetNegotiation& offer : options_.Start()) Negotiate(offer);
}

void TelnetLink::Negotiate(TelnetNegotiation negotiation) {
  outgoing_ += static_cast<char>(kIac);
  outgoing_ += static_cast<char>(negotiation.verb);
  outgoing_ += static_cast<char>(negotiation.option);
}

void TelnetLink::BodyByte(uint8_t byte) {
  // Pre: in a body. Past the limit nothing is kept; the body is then only
  // counted until its end.
  if (body_.size() < kSubnegotiationLimit) {
    body_ += static_cast<char>(byte);
    return;
  }
  subTooLong_ = true;
  ++skipped_;
}

void TelnetLink::EndSubnegotiation(Sink& sink) {
  state_ = State::Data;
  // Tested ahead of the length and malformed flags, so even a damaged body of this option ends the
  // reading.
  if (subOption_ == kTelnetCompress2) {
    // What follows would be compressed: never inflated, never read.
    state_ = State::Refused;
    return;
  }
  // An oversized or malformed body is dropped whole, not passed on cut short.
  if (subOption_ == kComPortOption && !subTooLong_ && !subMalformed_) sink.ComPort(body_);
}

void TelnetLink::Receive(const uint8_t* bytes, size_t count, Sink& sink) {
  size_t i = 0;
  while (i < count) {
    const uint8_t byte = bytes[i];
    switch (state_) {
      case State::Data: {
        // A run of data goes to the sink at once, up to the next IAC.
        const void* iac = std::memchr(bytes + i, kIac, count - i);
        const size_t end =
            iac == nullptr ? count : static_cast<size_t>(static_cast<const uint8_t*>(iac) - bytes);
        if (end > i) sink.Data(bytes + i, end - i);
        i = end;
        if (i < count) {
          state_ = State::Iac;
          ++i;
        }
        continue;
      }
      case State::Iac:
        if (byte == kIac) {
          sink.Data(&byte, 1);
          state_ = State::Data;
        } else if (byte >= kTelnetWill && byte <= kTelnetDont) {
          verb_ = byte;
          state_ = State::Negotiation;
        } else if (byte == kSb) {
          state_ = State::SubOption;
        } else {
          state_ = State::Data;  // a command of two bytes: nothing for the line
        }
        break;
      case State::Negotiation:
        state_ = State::Data;
        for (const TelnetNegotiation& answer : options_.Received({verb_, byte})) Negotiate(answer);
        break;
      case State::SubOption:
        subOption_ = byte;
        subMalformed_ = false;
        subTooLong_ = false;
        body_.clear();
        state_ = State::Sub;
        break;
      case State::Sub: {
        // The body up to the next IAC, kept as far as the limit allows.
        const void* iac = std::memchr(bytes + i, kIac, count - i);
        const size_t end =
            iac == nullptr ? count : static_cast<size_t>(static_cast<const uint8_t*>(iac) - bytes);
        // body_ never grows past the limit, so this cannot wrap below zero; with room for 3 and a
        // run of 10, 3 bytes are kept and 7 added to skipped_.
        const size_t room = kSubnegotiationLimit - body_.size();
        const size_t kept = end - i < room ? end - i : room;
        body_.append(reinterpret_cast<const char*>(bytes + i), kept);
        if (kept < end - i) {
          subTooLong_ = true;
          skipped_ += end - i - kept;
        }
        i = end;
        if (i < count) {
          state_ = State::SubIac;
          ++i;
        }
        continue;
      }
      case State::SubIac:
        state_ = State::Sub;
        if (byte == kIac) {
          BodyByte(kIac);
        } else if (byte == kSe) {
          EndSubnegotiation(sink);
        } else {
          // Gathering goes on until IAC SE, so the stream stays in step though this body will be
          // dropped.
          subMalformed_ = true;
          ++protocolErrors_;
        }
        break;
      case State::Refused:
        // The rest of the buffer is dropped, and later calls end here too.
        return;
    }
    ++i;
  }
}

void TelnetLink::SendData(const uint8_t* bytes, size_t count) {
  AppendEscaped(outgoing_, bytes, count);
}

void TelnetLink::SendComPort(std::string_view message) {
  outgoing_ += static_cast<char>(kIac);
  outgoing_ += static_cast<char>(kSb);
  outgoing_ += static_cast<char>(kComPortOption);
  // Only the message is escaped; the IACs that frame it must stay single.
  AppendEscaped(outgoing_, reinterpret_cast<const uint8_t*>(message.data()), message.size());
  outgoing_ += static_cast<char>(kIac);
  outgoing_ += static_cast<char>(kSe);
}

}  // namespace kestravo
