// A server's bytes through the Telnet reader of a line on another machine
// (line/telnet_link) and its COM-PORT-OPTION messages through their
// reader and the client's record (line/com_port_option).
//
// The oracle is Reference below: a model of Telnet's framing written apart
// from the reader, one pass over the whole stream at once, that says which
// bytes are data, which messages come and where, how many bytes of
// subnegotiations past the limit are skipped, and where compression starts.
// For every input and every way the reads cut it, what the link gives must
// be what the model says.
//
// The first byte picks one of two kinds of input:
//   below 128  a server stream built from pieces, so that what it must give
//              is also known from the pieces themselves: every data byte
//              exactly once and in order, each COM-PORT-OPTION message whole
//              and in its place among the data, nothing of a command, a
//              negotiation, another option's subnegotiation or one past the
//              limit in the data, nothing at all after the start of
//              compression or inside a subnegotiation that never ends;
//   128 on     the rest as raw bytes, held to the model alone.
// A piece is a control byte, its low four bits the kind (kinds below), the
// rest a length, then what the kind takes from the input; the raw kind's
// next byte is its length in units of 16. After the stream come the sizes
// of the reads.
//
// However the server negotiates, the answers are whole commands, and an
// option we do not take is refused at most once on each side: a flood of
// requests is never answered in kind.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "line/com_port_option.h"
#include "line/telnet_link.h"
#include "support/telnet_record.h"

namespace kestravo::fuzz {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253,
                  kDont = 254;

// What a server's stream gives, as the link reports it or as the model says.
struct Reading {
  test::TelnetRecord record;
  uint64_t skipped = 0;
  bool compressed = false;
  int malformed = 0;
};

// The model: Telnet's framing over the whole stream, by position.
Reading Reference(std::string_view s) {
  Reading out;
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t i = 0;
  while (i < s.size()) {
    if (at(i) != kIac) {
      out.record.data += s[i++];
      continue;
    }
    if (i + 1 == s.size()) break;  // an IAC whose command has not come
    const uint8_t command = at(i + 1);
    if (command == kIac) {
      out.record.data += s[i];
      i += 2;
    } else if (command >= kWill && command <= kDont) {
      i += 3;  // the option byte, if it has come
    } else if (command != kSb) {
      i += 2;
    } else {
      if (i + 2 >= s.size()) break;
      const uint8_t option = at(i + 2);
      std::string body;
      bool malformed = false;
      bool ended = false;
      size_t j = i + 3;
      while (j < s.size() && !ended) {
        if (at(j) != kIac) {
          body += s[j++];
        } else if (j + 1 == s.size()) {
          break;
        } else if (at(j + 1) == kIac) {
          body += s[j];
          j += 2;
        } else if (at(j + 1) == kSe) {
          ended = true;
          j += 2;
        } else {
          malformed = true;
          ++out.malformed;
          j += 2;
        }
      }
      if (body.size() > kSubnegotiationLimit) out.skipped += body.size() - kSubnegotiationLimit;
      if (!ended) break;  // the rest of the stream is its body
      if (option == kTelnetCompress2) {
        out.compressed = true;
        break;
      }
      if (option == kComPortOption && body.size() <= kSubnegotiationLimit && !malformed)
        out.record.ComPort(body);
      i = j;
    }
  }
  return out;
}

bool Same(const Reading& a, const Reading& b) {
  return a.record.data == b.record.data && a.record.messages == b.record.messages &&
         a.record.dataBefore == b.record.dataBefore && a.skipped == b.skipped &&
         a.compressed == b.compressed && a.malformed == b.malformed;
}

std::string Describe(const Reading& r) {
  return "data " + Printable(r.record.data) + ", " + std::to_string(r.record.messages.size()) +
         " messages, " + std::to_string(r.skipped) + " skipped" +
         (r.compressed ? ", compression refused" : "") + ", " + std::to_string(r.malformed) +
         " malformed";
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  return out;
}

std::string Command(uint8_t a, uint8_t b) {
  return std::string{static_cast<char>(kIac), static_cast<char>(a), static_cast<char>(b)};
}

std::string Subnegotiation(uint8_t option, std::string_view payload, bool ended = true) {
  return Command(kSb, option) + Escaped(payload) +
         (ended ? std::string{static_cast<char>(kIac), static_cast<char>(kSe)} : std::string());
}

bool Taken(uint8_t option) {
  return option == kTelnetBinary || option == kTelnetSuppressGoAhead || option == kComPortOption;
}

// The answers queued so far are whole commands, and none refuses an option
// we do not take twice on one side.
bool AnswersBounded(const std::string& outgoing) {
  if (!KESTRAVO_CHECK(outgoing.size() % 3 == 0, Printable(outgoing))) return false;
  std::vector<int> refusals(512, 0);
  for (size_t i = 0; i < outgoing.size(); i += 3) {
    const auto verb = static_cast<uint8_t>(outgoing[i + 1]);
    const auto option = static_cast<uint8_t>(outgoing[i + 2]);
    if (!KESTRAVO_CHECK(static_cast<uint8_t>(outgoing[i]) == kIac && verb >= kWill,
                        Printable(outgoing)))
      return false;
    if (Taken(option) || (verb != kDont && verb != kWont)) continue;
    int& seen = refusals[(verb == kDont ? 256 : 0) + option];
    if (!KESTRAVO_CHECK(++seen == 1, "refused twice: " + Printable(outgoing))) return false;
  }
  return true;
}

// Feeds `stream` in reads of the sizes the input gives (1 to 64, the rest
// at once when the input has none left), then looks at what came.
Reading Feed(const std::string& stream, FuzzInput& sizes) {
  TelnetLink link;
  link.Start();
  Reading reading;
  ComPortSession session;
  session.AskedSettings(ComPortSettings{});
  size_t at = 0;
  while (at < stream.size()) {
    size_t n = sizes.Empty() ? stream.size() - at : 1 + sizes.Byte() % 64;
    n = std::min(n, stream.size() - at);
    const size_t before = reading.record.messages.size();
    link.Receive(reinterpret_cast<const uint8_t*>(stream.data() + at), n, reading.record);
    at += n;
    for (size_t i = before; i < reading.record.messages.size(); ++i)
      session.Take(ReadComPortNotice(reading.record.messages[i]), static_cast<int64_t>(at));
    KESTRAVO_CHECK((session.ModemStatus() & ~0x30) == 0, "modem status beyond CTS and DSR");
  }
  AnswersBounded(link.Outgoing());
  reading.skipped = link.SkippedBytes();
  reading.compressed = link.CompressionRefused();
  reading.malformed = link.ProtocolErrors();
  return reading;
}

int CheckPieces(FuzzInput& input) {
  std::string stream;
  Reading expected;
  bool reading = true;  // false after the start of compression: nothing counts
  bool open = true;     // false after a subnegotiation that never ends
  const size_t pieces = input.Byte() % 32;
  for (size_t p = 0; p < pieces && open && !input.Empty(); ++p) {
    const uint8_t control = input.Byte();
    const size_t length = control >> 4;
    switch (control & 15) {
      case 3: {  // a negotiation
        const uint8_t verb = static_cast<uint8_t>(kWill + input.Byte() % 4);
        stream += Command(verb, input.Byte());
        break;
      }
      case 4: {  // a command of two bytes: anything but SB, a negotiation, IAC
        uint8_t command = input.Byte();
        if (command >= kSb) command = 241;  // NOP
        stream += std::string{static_cast<char>(kIac), static_cast<char>(command)};
        break;
      }
      case 5:
      case 6: {  // a COM-PORT-OPTION message
        const std::string payload(input.Take(length * 2));
        stream += Subnegotiation(kComPortOption, payload);
        if (reading) expected.record.ComPort(payload);
        break;
      }
      case 7: {  // another option's subnegotiation
        uint8_t option = input.Byte();
        if (option == kComPortOption || option == kTelnetCompress2) option = 24;  // TERMINAL-TYPE
        stream += Subnegotiation(option, input.Take(length * 4));
        break;
      }
      case 8: {  // a message of the server's, built as a server would
        const uint8_t command = static_cast<uint8_t>(100 + input.Byte() % 13);
        std::string payload{static_cast<char>(command)};
        payload += input.Take(command == 101 ? 4 : 1);
        stream += Subnegotiation(kComPortOption, payload);
        if (reading) expected.record.ComPort(payload);
        break;
      }
      case 9: {  // a subnegotiation past the limit, a "Connect" in it, ended or not
        const uint8_t how = input.Byte();
        const uint8_t option = (how & 1) != 0 ? kComPortOption : 24;
        const std::string chunk = std::string(input.Take(1 + input.Byte() % 16)) + "Connect";
        std::string body;
        while (body.size() <= kSubnegotiationLimit + length * 64) body += chunk;
        const bool ended = (how & 2) == 0;
        stream += Subnegotiation(option, body, ended);
        if (reading) expected.skipped += body.size() - kSubnegotiationLimit;
        // Whatever follows an unended one is its body: the stream ends here.
        open = ended;
        break;
      }
      case 10:  // the start of compression, never agreed to
        stream += Subnegotiation(kTelnetCompress2, input.Take(length));
        if (reading) expected.compressed = true;
        reading = false;
        break;
      case 11: {  // a flood of one request, or of an option turned on and off
        const uint8_t verb = static_cast<uint8_t>(kWill + input.Byte() % 4);
        const uint8_t option = input.Byte();
        const uint8_t off = verb == kWill ? kWont : verb == kDo ? kDont : verb;
        for (size_t i = 0; i < (length + 1) * 32; ++i)
          stream += Command(i % 2 ? off : verb, option);
        break;
      }
      default: {  // data
        const std::string_view bytes = input.Take((length + 1) * 3);
        stream += Escaped(bytes);
        if (reading)
          expected.record.Data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        break;
      }
    }
  }
  const Reading model = Reference(stream);
  KESTRAVO_CHECK(Same(model, expected), "the model gives " + Describe(model) + ", the pieces " +
                                            Describe(expected) + " from " + Printable(stream));
  const Reading read = Feed(stream, input);
  KESTRAVO_CHECK(Same(read, expected), "the link gives " + Describe(read) + ", expected " +
                                           Describe(expected) + " from " + Printable(stream));
  return 0;
}

int CheckRaw(FuzzInput& input) {
  // How many raw bytes, in units of 16; the read sizes come after them.
  const std::string stream(input.Take(static_cast<size_t>(input.Byte()) * 16));
  const Reading model = Reference(stream);
  FuzzInput none(nullptr, 0);
  const Reading whole = Feed(stream, none);
  KESTRAVO_CHECK(Same(whole, model), "in one read " + Describe(whole) + ", the model " +
                                         Describe(model) + " from " + Printable(stream));
  const Reading cut = Feed(stream, input);
  KESTRAVO_CHECK(Same(cut, model), "cut " + Describe(cut) + ", the model " + Describe(model) +
                                       " from " + Printable(stream));
  return 0;
}

}  // namespace

int CheckTelnetLink(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  return input.Byte() < 128 ? CheckPieces(input) : CheckRaw(input);
}

}  // namespace kestravo::fuzz
