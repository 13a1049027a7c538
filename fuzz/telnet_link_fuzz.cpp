// A server's bytes through the Telnet reader of a line on another machine
// (platform/telnet_link) and its COM-PORT-OPTION messages through their
// reader and the client's record (platform/com_port_option).
//
// The first byte picks one of two kinds of input:
//   below 128  a server stream built from pieces, so that what it must give
//              is known: every data byte exactly once and in order, each
//              COM-PORT-OPTION message whole and in its place among the data,
//              and nothing of a command, a negotiation or another option's
//              subnegotiation in the data, however the reads cut it;
//   128 on     the rest as raw bytes: however the reads cut them, they give
//              the same data and messages as one read of them all, and never
//              more data bytes than came.
// A piece is a control byte, its low three bits the kind (kinds below), the
// rest a length, then what the kind takes from the input; the raw kind's
// next byte is its length in units of 16. After the stream come the sizes
// of the reads.
//
// The raw kind leaves out inputs that could hold IAC SB COMPRESS2: libtelnet
// inflates what follows it, which no server that keeps to the negotiation
// sends (we never agree to it), and throws away what does not inflate.

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "platform/com_port_option.h"
#include "platform/telnet_link.h"
#include "support/telnet_record.h"

namespace kestravo::fuzz {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240;
constexpr uint8_t kCompress2 = 86;

using Read = test::TelnetRecord;

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  return out;
}

std::string Subnegotiation(uint8_t option, std::string_view payload) {
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)} +
         Escaped(payload) + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

// Feeds `stream` in reads of the sizes the input gives (1 to 64, the rest
// at once when the input has none left), then looks at what came.
Read Feed(const std::string& stream, FuzzInput& sizes) {
  TelnetLink link;
  link.Start();
  Read read;
  ComPortSession session;
  session.AskedSettings(ComPortSettings{});
  size_t at = 0;
  while (at < stream.size()) {
    size_t n = sizes.Empty() ? stream.size() - at : 1 + sizes.Byte() % 64;
    n = std::min(n, stream.size() - at);
    const size_t before = read.messages.size();
    link.Receive(reinterpret_cast<const uint8_t*>(stream.data() + at), n, read);
    at += n;
    for (size_t i = before; i < read.messages.size(); ++i)
      session.Take(ReadComPortNotice(read.messages[i]), static_cast<int64_t>(at));
    KESTRAVO_CHECK((session.ModemStatus() & ~0x30) == 0, "modem status beyond CTS and DSR");
    // The answers to the server's negotiation are whole commands.
    KESTRAVO_CHECK(link.Outgoing().size() % 3 == 0, Printable(link.Outgoing()));
  }
  return read;
}

int CheckPieces(FuzzInput& input) {
  std::string stream;
  Read expected;
  const size_t pieces = input.Byte() % 32;
  for (size_t p = 0; p < pieces && !input.Empty(); ++p) {
    const uint8_t control = input.Byte();
    const size_t length = control >> 3;
    switch (control & 7) {
      case 0:
      case 1: {  // data
        const std::string_view bytes = input.Take(length * 4);
        stream += Escaped(bytes);
        expected.data += bytes;
        break;
      }
      case 2: {  // a negotiation
        const uint8_t verb = static_cast<uint8_t>(251 + input.Byte() % 4);
        stream += std::string{static_cast<char>(kIac), static_cast<char>(verb),
                              static_cast<char>(input.Byte())};
        break;
      }
      case 3: {  // a command of two bytes: anything but SB, a negotiation, IAC
        uint8_t command = input.Byte();
        if (command >= kSb) command = 241;  // NOP
        stream += std::string{static_cast<char>(kIac), static_cast<char>(command)};
        break;
      }
      case 4:
      case 5: {  // a COM-PORT-OPTION message
        const std::string payload(input.Take(length));
        stream += Subnegotiation(kComPortOption, payload);
        expected.messages.push_back(payload);
        expected.dataBefore.push_back(expected.data.size());
        break;
      }
      case 6: {  // another option's subnegotiation
        uint8_t option = input.Byte();
        if (option == kComPortOption || option == kCompress2) option = 24;  // TERMINAL-TYPE
        stream += Subnegotiation(option, input.Take(length));
        break;
      }
      default: {  // a message of the server's, built as a server would
        const uint8_t command = static_cast<uint8_t>(100 + input.Byte() % 13);
        std::string payload{static_cast<char>(command)};
        payload += input.Take(command == 101 ? 4 : 1);
        stream += Subnegotiation(kComPortOption, payload);
        expected.messages.push_back(payload);
        expected.dataBefore.push_back(expected.data.size());
        break;
      }
    }
  }
  const Read read = Feed(stream, input);
  KESTRAVO_CHECK(read.data == expected.data, "data " + Printable(read.data) + " expected " +
                                                 Printable(expected.data) + " from " +
                                                 Printable(stream));
  KESTRAVO_CHECK(read.messages == expected.messages, "messages from " + Printable(stream));
  KESTRAVO_CHECK(read.dataBefore == expected.dataBefore,
                 "messages out of place in " + Printable(stream));
  return 0;
}

int CheckRaw(FuzzInput& input) {
  // How many raw bytes, in units of 16; the read sizes come after them.
  const std::string stream(input.Take(static_cast<size_t>(input.Byte()) * 16));
  if (stream.find(std::string{static_cast<char>(kIac), static_cast<char>(kSb),
                              static_cast<char>(kCompress2)}) != std::string::npos)
    return 0;
  FuzzInput none(nullptr, 0);
  const Read whole = Feed(stream, none);
  const Read cut = Feed(stream, input);
  KESTRAVO_CHECK(whole.data.size() <= stream.size(), Printable(stream));
  KESTRAVO_CHECK(cut.data == whole.data, "data " + Printable(cut.data) + " against " +
                                             Printable(whole.data) + " from " + Printable(stream));
  KESTRAVO_CHECK(cut.messages == whole.messages && cut.dataBefore == whole.dataBefore,
                 "messages from " + Printable(stream));
  return 0;
}

}  // namespace

int CheckTelnetLink(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  return input.Byte() < 128 ? CheckPieces(input) : CheckRaw(input);
}

}  // namespace kestravo::fuzz
