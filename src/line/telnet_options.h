// The client's side of Telnet's option negotiation for a line on another
// machine: which options it takes, what it offers at the start, and what it
// answers to each WILL, WONT, DO and DONT of the server. Pure.
//
// We take BINARY both ways (so that neither side adds a NUL after a CR or
// treats any byte as a line end), SUPPRESS-GO-AHEAD both ways, and offer
// COM-PORT-OPTION ourselves (servers refuse a client's DO of it). We never
// ask the server to turn an option off, so each side of an option is off,
// asked for, or on (the rules of RFC 1143 without their "want no" states),
// or refused. An answer goes only where the side's state changes: nothing
// is answered for what is already so, an option asked for and refused is
// off (and counts as refused), and an option we do not take is refused
// once, the first time it is offered or asked for, and then stays refused
// without a word, so a server that repeats the request without end (and
// perhaps reads nothing) gets no answer to each repetition.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestravo {

inline constexpr uint8_t kTelnetWill = 251;
inline constexpr uint8_t kTelnetWont = 252;
inline constexpr uint8_t kTelnetDo = 253;
inline constexpr uint8_t kTelnetDont = 254;
inline constexpr uint8_t kTelnetBinary = 0;
inline constexpr uint8_t kTelnetSuppressGoAhead = 3;

// One negotiation: WILL, WONT, DO or DONT, and the option.
struct TelnetNegotiation {
  uint8_t verb = kTelnetWill;
  uint8_t option = 0;
  bool operator==(const TelnetNegotiation&) const = default;
};

// Refused: one we do not take, which the server has been told so.
enum class OptionState : uint8_t { Off, Asked, On, Refused };

class TelnetOptions {
 public:
  // What the client offers and asks for at the start; every one is then
  // Asked.
  std::vector<TelnetNegotiation> Start();
  // The answer to the server's negotiation, if one is due.
  std::vector<TelnetNegotiation> Received(TelnetNegotiation negotiation);

  // Our side (WILL) and the server's side (DO to it) of an option.
  OptionState Ours(uint8_t option) const { return ours_[option]; }
  OptionState Theirs(uint8_t option) const { return theirs_[option]; }
  // The server agreed to COM-PORT-OPTION, and has not turned it off since.
  bool ComPortAgreed() const;
  // It answered our offer of COM-PORT-OPTION with DONT, or turned it off.
  bool ComPortRefused() const { return comPortRefused_; }

 private:
  std::array<OptionState, 256> ours_{};
  std::array<OptionState, 256> theirs_{};
  bool comPortRefused_ = false;
};

}  // namespace kestravo
