// What the dialer says to the network, and the words it listens for.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestravo {

inline constexpr std::string_view kCarriageReturn = "\r";
// Sent after the outdial login when the line runs at 1200 baud.
inline constexpr std::string_view kBps1200 = "BPS 1200\r";

// The outdial login: the login prefix, the user, ":", the entry's port text,
// ";", the password, a carriage return. User and password as configured,
// untrimmed; the port text as the directory holds it (" 1234", "" for 0).
std::string LoginLine(std::string_view loginPrefix, std::string_view user, std::string_view port,
                      std::string_view password);
// The login to the network's own services: the user, ";", the password, a
// carriage return; no prefix and no port.
std::string NetworkLogin(std::string_view user, std::string_view password);
// "D", the entry's number text (" 5551234", "" for 0), a carriage return.
std::string DialCommand(std::string_view number);

// Words of the network, searched for exactly as they stand, anywhere in what
// it sent. The connection word lacks its first letter, so "Connect" and
// "connect" both count and "CONNECT" does not.
inline constexpr std::string_view kConnectWord = "onnect";
inline constexpr std::array<std::string_view, 7> kFailureWords = {
    "busy", "answer", "ervice.", "unknown reason", "tivity", "thru net", "out of ports"};
inline constexpr std::string_view kOutdialPrompt = ">";
inline constexpr std::string_view kLoginPrompt = "log in:";
inline constexpr std::string_view kNamePrompt = "name:";

// The services dialogue's words, and the Galaxy service's prompts.
inline constexpr std::string_view kNotAvailable = "not available";
inline constexpr std::string_view kTryAgain = "and try again.";
inline constexpr std::string_view kSpaceBar = "space bar";
inline constexpr std::string_view kMenuPrompt = ">>";
inline constexpr std::string_view kOnLine = "ON LINE";
inline constexpr std::string_view kGraphicsPrompt = "graphics (Y/N)?";
inline constexpr std::string_view kHandlePrompt = "Handle:";
inline constexpr std::string_view kPasswordPrompt = "Enter your password:";

// Every word the dialer looks for: text that holds none of them (a BBS's,
// a test's, a benchmark's) can never move a dial sequence or a dialogue on.
inline constexpr std::array<std::string_view, 19> kNetworkWords = {
    kConnectWord,     kFailureWords[0], kFailureWords[1], kFailureWords[2], kFailureWords[3],
    kFailureWords[4], kFailureWords[5], kFailureWords[6], kOutdialPrompt,   kLoginPrompt,
    kNamePrompt,      kNotAvailable,    kTryAgain,        kSpaceBar,        kMenuPrompt,
    kOnLine,          kGraphicsPrompt,  kHandlePrompt,    kPasswordPrompt};

}  // namespace kestravo
