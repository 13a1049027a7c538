/*
 * Keeps one state per option for our side and one for the server's, and turns each offer or
 * incoming verb into the negotiation to send. Start marks the sides it offers as Asked, and
 * Received passes the server's verb through Answer, which moves that side's state. Start belongs
 * before Received, since only an Asked side takes agreement as a reply.
 */
#include "line/telnet_options.h"

#include "line/com_port_option.h"

namespace kestravo {
namespace {

bool WeTake(uint8_t option) {
  return option == kTelnetBinary || option == kTelnetSuppressGoAhead || option == kComPortOption;
}

bool WeLetThem(uint8_t option) {
  return option == kTelnetBinary || option == kTelnetSuppressGoAhead;
}

// The rules for one side of an option. `accept`: we want the option on that
// side. Returns the verb to answer with, 0 for none; `refused` when an
// option asked for or on is turned off by the server.
uint8_t Answer(OptionState& state, bool on, bool accept, uint8_t yes, uint8_t no, bool& refused) {
  refused = false;
  if (on) {
    if (!accept) {
      // WONT or DONT leaves Refused in place, so a server alternating WILL and WONT still gets a
      // single DONT.
      if (state == OptionState::Refused) return 0;
      state = OptionState::Refused;
      return no;
    }
    if (state == OptionState::On) return 0;
    // After our WILL BINARY, the server's DO is the reply and gets nothing; the same DO from Off
    // is its own request and gets WILL.
    const bool asked = state == OptionState::Asked;
    state = OptionState::On;
    return asked ? 0 : yes;
  }
  switch (state) {
    case OptionState::On:
      state = OptionState::Off;
      refused = true;
      return no;
    case OptionState::Asked:
      state = OptionState::Off;
      refused = true;
      return 0;
    case OptionState::Off:
    case OptionState::Refused:
      return 0;
  }
  return 0;
}

}  // namespace

std::vector<TelnetNegotiation> TelnetOptions::Start() {
  std::vector<TelnetNegotiation> offers;
  for (uint8_t option : {kComPortOption, kTelnetBinary, kTelnetSuppressGoAhead}) {
    // A repeated Start offers only sides that are Off again, not those Asked, On or Refused.
    if (ours_[option] == OptionState::Off) {
      ours_[option] = OptionState::Asked;
      offers.push_back({kTelnetWill, option});
    }
  }
  for (uint8_t option : {kTelnetBinary, kTelnetSuppressGoAhead}) {
    if (theirs_[option] == OptionState::Off) {
      theirs_[option] = OptionState::Asked;
      offers.push_back({kTelnetDo, option});
    }
  }
  return offers;
}

std::vector<TelnetNegotiation> TelnetOptions::Received(TelnetNegotiation negotiation) {
  const uint8_t option = negotiation.option;
  bool refused = false;
  uint8_t verb = 0;
  switch (negotiation.verb) {
    case kTelnetWill:
    case kTelnetWont:
      verb = Answer(theirs_[option], negotiation.verb == kTelnetWill, WeLetThem(option), kTelnetDo,
                    kTelnetDont, refused);
      break;
    case kTelnetDo:
    case kTelnetDont:
      verb = Answer(ours_[option], negotiation.verb == kTelnetDo, WeTake(option), kTelnetWill,
                    kTelnetWont, refused);
      // Only our side counts here, and a later DO does not clear the flag.
      if (refused && option == kComPortOption) comPortRefused_ = true;
      break;
    default:
      return {};
  }
  if (verb == 0) return {};
  return {TelnetNegotiation{verb, option}};
}

bool TelnetOptions::ComPortAgreed() const {
  return ours_[kComPortOption] == OptionState::On;
}

}  // namespace kestravo
