// Every text the simulated network sends of its own, in one place, so that a
// test can check that none of them carries one of the dialer's response
// words by accident (the dialer searches everything it receives for them,
// case-sensitively). Texts around a value (a port, a code, a name) come as
// the piece before and the piece after it.
#pragma once

#include <string_view>

namespace starlink_sim {

// The login: the banner, then the prompt and one blank.
inline constexpr std::string_view kBanner = "\r\nStarlink network\r\n";
inline constexpr std::string_view kDefaultPrompt = "log in:";
inline constexpr std::string_view kOtherPrompt = "name:";
inline constexpr std::string_view kAfterPrompt = " ";
inline constexpr std::string_view kRefused = "\r\nLogin refused: wrong user or password\r\n";

// The outdial port.
inline constexpr std::string_view kOutdialReadyBefore = "\r\nOutdial port ";
inline constexpr std::string_view kOutdialReadyAfter = " ready\r\n>";
inline constexpr std::string_view kSpeedSetBefore = "\r\nSpeed set to ";
inline constexpr std::string_view kOutdialPrompt = "\r\n>";
inline constexpr std::string_view kUnknownCommand = "\r\nUnknown command\r\n>";
inline constexpr std::string_view kNothingToRedial = "\r\nNothing to redial\r\n>";
inline constexpr std::string_view kLoggedOut = "\r\nLogged out\r\n";
inline constexpr std::string_view kWelcomeBoardBefore = "\r\nWelcome to ";
inline constexpr std::string_view kDefaultBoard = "the BBS";
inline constexpr std::string_view kLineEnd = "\r\n";

// The network's services.
inline constexpr std::string_view kTryAgain =
    "\r\nPassword incorrect, please enter it and try again.\r\nPassword: ";
inline constexpr std::string_view kSpaceBar = "\r\nPress the space bar to continue";
inline constexpr std::string_view kMenuTitle = "\r\nStarlink services\r\n";
inline constexpr std::string_view kMenuIndent = "  ";
inline constexpr std::string_view kMenuGap = "  ";
inline constexpr std::string_view kMenuPrompt = "\r\n>>";
inline constexpr std::string_view kCallingBefore = "\r\nCalling ";
inline constexpr std::string_view kCallingAfter = " ...\r\nON LINE\r\n";
inline constexpr std::string_view kNotAvailableBefore = "\r\n";
inline constexpr std::string_view kNotAvailableAfter = " is not available\r\n>>";
inline constexpr std::string_view kServicesLogout = "Q";

// The services menu when the scenario names none.
struct DefaultService {
  std::string_view code;
  bool available;
  std::string_view description;
};
inline constexpr DefaultService kDefaultServices[] = {
    {"GA", true, "Galaxy"},
    {"XX", false, "Closed service"},
};

// The Galaxy service's login.
inline constexpr std::string_view kGalaxyGreeting = "\r\nGalaxy\r\nDo you want graphics (Y/N)? ";
inline constexpr std::string_view kHandlePrompt = "\r\nHandle: ";
inline constexpr std::string_view kPasswordPrompt = "\r\nEnter your password: ";
inline constexpr std::string_view kWelcomeHandleBefore = "\r\nWelcome, ";

// What a dial attempt can bring. `fails` attempts end with the outdial
// prompt; a connecting one leaves the port for the BBS.
enum class Outcome {
  Busy,
  NoAnswer,
  OutOfService,
  Unknown,
  Inactivity,
  ThruNet,
  OutOfPorts,
  Connect,
  ConnectLower,
  ConnectCapitals,
  Silent,
};
struct OutcomeText {
  Outcome outcome;
  std::string_view name;  // as the scenario and the log write it
  std::string_view text;
  bool fails;
  bool connects;
};
inline constexpr OutcomeText kOutcomes[] = {
    {Outcome::Busy, "busy", "\r\nCall failed: busy\r\n", true, false},
    {Outcome::NoAnswer, "no-answer", "\r\nCall failed: no answer\r\n", true, false},
    {Outcome::OutOfService, "out-of-service", "\r\nNumber out of service.\r\n", true, false},
    {Outcome::Unknown, "unknown", "\r\nCall failed for unknown reason\r\n", true, false},
    {Outcome::Inactivity, "inactivity", "\r\nCall dropped: no line activity\r\n", true, false},
    {Outcome::ThruNet, "thru-net", "\r\nCannot complete call thru net\r\n", true, false},
    {Outcome::OutOfPorts, "out-of-ports", "\r\nAll outdials out of ports\r\n", true, false},
    {Outcome::Connect, "connect", "\r\nConnect 2400\r\n", false, true},
    {Outcome::ConnectLower, "connect-lower", "\r\nconnect 2400\r\n", false, true},
    // In capitals the dialer must not take it for a connection; the far end
    // has dropped the call and the port says nothing more.
    {Outcome::ConnectCapitals, "CONNECT", "\r\nCONNECT 2400\r\n", false, false},
    {Outcome::Silent, "silent", "", false, false},
};

inline constexpr const OutcomeText& TextOf(Outcome outcome) {
  for (const OutcomeText& o : kOutcomes)
    if (o.outcome == outcome) return o;
  return kOutcomes[0];
}

// Every fixed text above by name (with kOutcomes), for the check against the
// dialer's words.
struct NamedText {
  std::string_view name;
  std::string_view text;
};
inline constexpr NamedText kFixedTexts[] = {
    {"banner", kBanner},
    {"default prompt", kDefaultPrompt},
    {"other prompt", kOtherPrompt},
    {"after prompt", kAfterPrompt},
    {"refused", kRefused},
    {"outdial ready before", kOutdialReadyBefore},
    {"outdial ready after", kOutdialReadyAfter},
    {"speed set before", kSpeedSetBefore},
    {"outdial prompt", kOutdialPrompt},
    {"unknown command", kUnknownCommand},
    {"nothing to redial", kNothingToRedial},
    {"logged out", kLoggedOut},
    {"welcome board before", kWelcomeBoardBefore},
    {"default board", kDefaultBoard},
    {"line end", kLineEnd},
    {"try again", kTryAgain},
    {"space bar", kSpaceBar},
    {"menu title", kMenuTitle},
    {"menu indent", kMenuIndent},
    {"menu gap", kMenuGap},
    {"menu prompt", kMenuPrompt},
    {"calling before", kCallingBefore},
    {"calling after", kCallingAfter},
    {"not available before", kNotAvailableBefore},
    {"not available after", kNotAvailableAfter},
    {"services logout", kServicesLogout},
    {"default service GA", kDefaultServices[0].description},
    {"default service XX", kDefaultServices[1].description},
    {"default code GA", kDefaultServices[0].code},
    {"default code XX", kDefaultServices[1].code},
    {"galaxy greeting", kGalaxyGreeting},
    {"handle prompt", kHandlePrompt},
    {"password prompt", kPasswordPrompt},
    {"welcome handle before", kWelcomeHandleBefore},
};

}  // namespace starlink_sim
