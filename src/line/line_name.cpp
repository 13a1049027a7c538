/*
 * Tells from a name's prefix which kind of line it means, splits a network name into host and
 * port, and supplies the wording for messages about names. ParseLineName is strict about what
 * follows a network prefix, but takes a name without one as a device path, unchecked. Nothing is
 * resolved or opened, so an accepted name need not lead anywhere. Only LineNameText reads the
 * environment.
 */
#include "line/line_name.h"

#include <cstdlib>

namespace kestravo {
namespace {

constexpr std::string_view kTcpPrefix = "tcp:";
constexpr std::string_view kRfc2217Prefix = "rfc2217:";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A host name or an IPv4 address: what a resolver takes, nothing that could
// be read as a port, a path or a second address.
bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  // The missing colon matters: ParseHostAndPort cuts at the last one, so an unbracketed ::1:23
  // leaves the host ::1, which is refused here.
  for (char c : host)
    if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

// The inside of the brackets: an IPv6 address, with a zone after '%'.
bool IsIpv6Host(std::string_view host) {
  const size_t zone = host.find('%');
  // Without a '%', zone is npos and substr takes the whole text as the address.
  const std::string_view address = host.substr(0, zone);
  // At least one colon is required, so an IPv4 address in brackets is refused. Dots are let
  // through below for IPv6 forms that end in an IPv4 part. Only the characters are checked, not
  // their grouping.
  if (address.find(':') == std::string_view::npos) return false;
  for (char c : address)
    if (!IsHexDigit(c) && c != ':' && c != '.') return false;
  if (zone == std::string_view::npos) return true;
  const std::string_view name = host.substr(zone + 1);
  // An empty zone, a '%' with nothing after it, is refused here.
  return IsPlainHost(name);
}

// 1 to 65535 in decimal digits; 0 for anything else.
uint16_t PortNumber(std::string_view text) {
  // Five digits reach 99999 at most, so value cannot overflow; 70000 gets through the loop and is
  // refused by the last test. Leading zeros are allowed: 00023 is 23.
  if (text.empty() || text.size() > 5) return 0;
  uint32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// HOST:PORT after the kind's prefix; false when it is not that.
bool ParseHostAndPort(std::string_view rest, LineName& name) {
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    // The size is tested before the character after the bracket is read. For [::1]:23, close is 4,
    // the host is the 3 characters from 1 and the port starts at 6.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    if (!IsIpv6Host(host)) return false;
  } else {
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (!IsPlainHost(host)) return false;
  }
  name.port = PortNumber(port);
  if (name.port == 0) return false;
  name.host = std::string(host);
  return true;
}

}  // namespace

LineName ParseLineName(std::string_view text) {
  LineName name;
  name.text = std::string(text);
  if (text.empty()) return name;
  LineKind kind = LineKind::Device;
  std::string_view rest;
  if (text.starts_with(kTcpPrefix)) {
    kind = LineKind::Tcp;
    rest = text.substr(kTcpPrefix.size());
  } else if (text.starts_with(kRfc2217Prefix)) {
    kind = LineKind::Rfc2217;
    rest = text.substr(kRfc2217Prefix.size());
  } else {
    name.kind = LineKind::Device;
    name.path = std::string(text);
    return name;
  }
  if (ParseHostAndPort(rest, name)) {
    name.kind = kind;
  } else {
    // The kind is still its initial Malformed, and text keeps the name as given so that a message
    // can quote it.
    name.host.clear();
    name.port = 0;
  }
  return name;
}

const char* LineVariable(int16_t portNumber) {
  // Any number but 0 counts as COM2, here and in LineNameText.
  return portNumber == 0 ? "KESTRAVO_COM1" : "KESTRAVO_COM2";
}

std::string LineNameText(int16_t portNumber) {
  const char* value = std::getenv(LineVariable(portNumber));
  // The value is copied into the returned string, so a later change to the environment does not
  // reach it.
  if (value != nullptr && *value != '\0') return value;
  return portNumber == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

std::string LineOrigin(int16_t portNumber, bool commandLine) {
  return commandLine ? "named on the command line" : LineVariable(portNumber);
}

std::string LineNamedIn(int16_t portNumber, bool commandLine) {
  return commandLine ? "on the command line" : std::string("in ") + LineVariable(portNumber);
}

std::string AcceptedLineNames() {
  return "Name a serial device (such as /dev/ttyUSB0), tcp:HOST:PORT for a raw TCP line or "
         "rfc2217:HOST:PORT for Telnet with serial-port control (RFC 2217); HOST is a name, an "
         "IPv4 address or an IPv6 address in brackets, PORT a number from 1 to 65535.";
}

}  // namespace kestravo
