// A host's name looked up without holding up the one wait. The resolver
// blocks (three nameservers that never answer keep it for half a minute),
// so getaddrinfo runs in a child process, which writes the addresses to a
// pipe and ends; the parent waits on the pipe in the one wait, where the
// keyboard is read and Esc heard, and within the caller's deadline. However
// the lookup ends, the child is killed and reaped. An address given as
// digits is read at once, with no child.
//
// The child touches nothing of the parent's: its signals are put back to
// their defaults first (an ending signal must not run the parent's restores
// on the terminal, a resize must not wake the parent's wait), and it ends
// with _exit, so no exit hook or buffer of the parent's runs in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/line_wait.h"

namespace kestravo {

// One address of the host, as getaddrinfo gave it, for socket() and
// connect().
struct HostAddress {
  int family = 0;
  int socketType = 0;
  int protocol = 0;
  uint32_t length = 0;                       // of the bytes used in `address`
  std::array<unsigned char, 128> address{};  // a struct sockaddr of that length
};

enum class LookupEnd {
  Found,     // `addresses` holds at least one
  NotFound,  // the resolver says the name has no address; `reason` its words
  Failed,    // the lookup itself failed; `error` the system's error number
  TimeUp,    // the deadline came first
  Esc,       // the user typed Esc
};

struct Lookup {
  LookupEnd end = LookupEnd::Failed;
  std::vector<HostAddress> addresses;
  std::string reason;
  int error = 0;
};

// At most this many addresses of a host are kept (in the resolver's order).
inline constexpr size_t kMostHostAddresses = 16;

// Looks up `host` for TCP connections to `port`, waiting in `wait` until
// `deadlineMs` (MonotonicMs) at the latest, with `notice` shown when due.
Lookup LookUpHost(const std::string& host, uint16_t port, int64_t deadlineMs, LineWait& wait,
                  WaitNotice* notice = nullptr);

}  // namespace kestravo
