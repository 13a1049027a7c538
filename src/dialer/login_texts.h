// What the dialer says to the network, and the words it listens for.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// The answers the dialer gives of its own at the network's prompts.
inline constexpr std::string_view kLogOut = "L\r";  // at the outdial prompt: log out
inline constexpr std::string_view kRedial = "R\r";  // at the outdial prompt: the same number again
inline constexpr std::string_view kQuit = "Q\r";    // at the services menu: leave it
inline constexpr std::string_view kYes = "Y\r";     // to the Galaxy service's graphics question
inline constexpr std::string_view kBlank = " ";     // to "space bar": a blank, no carriage return

// Words of the network, searched for exactly as they stand, anywhere in what
// it sent. The connection word lacks its first letter, so "Connect" and
// "connect" both count and "CONNECT" does not.
inline constexpr std::string_view kConnectWord = "onnect";
inline constexpr auto kFailureWords = std::to_array<std::string_view>(
    {"busy", "answer", "ervice.", "unknown reason", "tivity", "thru net", "out of ports"});
inline constexpr std::string_view kOutdialPrompt = ">";
inline constexpr std::string_view kLoginPrompt = "log in:";
inline constexpr std::string_view kNamePrompt = "name:";
// The network asking for a login: after a failure, for the next one; while
// an attempt waits for its result, because it refused the one it was given.
inline constexpr auto kLoginPrompts = std::to_array({kLoginPrompt, kNamePrompt});

// The services dialogue's words, and the Galaxy service's prompts.
inline constexpr std::string_view kNotAvailable = "not available";
inline constexpr std::string_view kTryAgain = "and try again.";
inline constexpr std::string_view kSpaceBar = "space bar";
inline constexpr std::string_view kMenuPrompt = ">>";
inline constexpr std::string_view kOnLine = "ON LINE";
inline constexpr auto kServiceWords =
    std::to_array({kNotAvailable, kTryAgain, kSpaceBar, kMenuPrompt, kOnLine});
inline constexpr std::string_view kGraphicsPrompt = "graphics (Y/N)?";
inline constexpr std::string_view kHandlePrompt = "Handle:";
inline constexpr std::string_view kPasswordPrompt = "Enter your password:";
inline constexpr auto kGalaxyPrompts =
    std::to_array({kGraphicsPrompt, kHandlePrompt, kPasswordPrompt});

// Lists of words one after another in one list. Every list is as long as
// the words written in it: none holds an empty word, which every text would
// contain.
template <size_t... Sizes>
constexpr std::array<std::string_view, (Sizes + ...)> JoinWords(
    const std::array<std::string_view, Sizes>&... lists) {
  std::array<std::string_view, (Sizes + ...)> all{};
  auto at = all.begin();
  ((at = std::copy(lists.begin(), lists.end(), at)), ...);
  return all;
}

// Every word the dialer looks for: text that holds none of them (a BBS's,
// a test's, a benchmark's) can never move a dial sequence or a dialogue on.
inline constexpr auto kNetworkWords =
    JoinWords(std::array{kConnectWord}, kFailureWords, std::array{kOutdialPrompt}, kLoginPrompts,
              kServiceWords, kGalaxyPrompts);
static_assert(std::none_of(kNetworkWords.begin(), kNetworkWords.end(),
                           [](std::string_view word) { return word.empty(); }));

}  // namespace kestravo
