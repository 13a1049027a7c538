#include "terminal/key_decoder.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "terminal/cp437.h"

namespace kestravo {
namespace {

constexpr unsigned char kBel = 7;
// A sequence that grows longer than this is noise, not a key: it is dropped,
// and so is the rest of it up to its final byte. The decision falls at the
// same byte however the sequence arrives.
constexpr size_t kMaxSequence = 256;

// The lead byte of the UTF-8 form of a C1 control, U+0080 to U+009F; the
// second byte is the control itself.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1Csi = 0x9B;
constexpr unsigned char kC1Ss3 = 0x8F;
constexpr unsigned char kC1St = 0x9C;

// What the first two pending bytes introduce. Both forms of every
// introducer, ESC and a letter or the UTF-8 C1 character, are two bytes.
enum class Introducer { None, Csi, Ss3, String };

Introducer IntroducerOf(unsigned char first, unsigned char second) {
  if (first == kEscCode) {
    switch (second) {
      case '[':
        return Introducer::Csi;
      case 'O':
        return Introducer::Ss3;
      case ']':  // OSC
      case 'P':  // DCS
      case '_':  // APC
      case '^':  // PM
      case 'X':  // SOS
        return Introducer::String;
      default:
        return Introducer::None;
    }
  }
  if (first == kC1Lead) {
    switch (second) {
      case kC1Csi:
        return Introducer::Csi;
      case kC1Ss3:
        return Introducer::Ss3;
      case 0x9D:  // OSC
      case 0x90:  // DCS
      case 0x9F:  // APC
      case 0x9E:  // PM
      case 0x98:  // SOS
        return Introducer::String;
      default:
        return Introducer::None;
    }
  }
  return Introducer::None;
}

// The scan code of a final byte shared by CSI and SS3 sequences, 0 if none.
unsigned char CommonFinal(char final) {
  switch (final) {
    case 'A':
      return kUpScan;
    case 'B':
      return kDownScan;
    case 'C':
      return kRightScan;
    case 'D':
      return kLeftScan;
    case 'H':
      return kHomeScan;
    case 'F':
      return kEndScan;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<unsigned char>(kF1Scan + (final - 'P'));
    default:
      return 0;
  }
}

// The scan code of a VT220-style key, CSI n ~, 0 if none.
unsigned char TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHomeScan;
    case 4:
    case 8:
      return kEndScan;
    case 2:
      return kInsScan;
    case 3:
      return kDelScan;
    case 5:
      return kPgUpScan;
    case 6:
      return kPgDnScan;
    case 23:
      return kF11Scan;
    case 24:
      return kF12Scan;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<unsigned char>(kF1Scan + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<unsigned char>(kF6Scan + (n - 17));
  return 0;
}

// The first parameter of a CSI sequence, 0 when it is left out. Only the
// key matters: modifiers after ';' are ignored.
int FirstParameter(std::string_view params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = std::min(n * 10 + (c - '0'), 1000);
  }
  return n;
}

// F1 to F4 in CSI form: bare, or "1;m" with m a modifier (2 to 16), as
// xterm sends them. A cursor position report, row;column and final R like
// F3, is anything else.
bool FunctionKeyParameters(std::string_view params) {
  if (params.empty()) return true;
  if (params.size() < 3 || params.size() > 4 || params.substr(0, 2) != "1;") return false;
  int modifier = 0;
  for (char c : params.substr(2)) {
    if (c < '0' || c > '9') return false;
    modifier = modifier * 10 + (c - '0');
  }
  return modifier >= 2 && modifier <= 16;
}

unsigned char CsiKey(std::string_view params, char final) {
  // Private forms (answers to queries, mouse reports) are never keys.
  if (!params.empty() &&
      (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
    return 0;
  if (final >= 'P' && final <= 'S' && !FunctionKeyParameters(params)) return 0;
  if (final == '~' || final == '$') return TildeKey(FirstParameter(params));
  if (final == 'Z') return kShiftTabScan;
  if (final >= 'a' && final <= 'd') return CommonFinal(static_cast<char>(final - 'a' + 'A'));
  return CommonFinal(final);
}

unsigned char Ss3Key(char final) {
  if (final >= 'a' && final <= 'd') return CommonFinal(static_cast<char>(final - 'a' + 'A'));
  return CommonFinal(final);
}

bool IsParameter(unsigned char c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

// What the scanners find at the start of the pending bytes: a complete key,
// bytes to drop, the start of a control string or of an overlong sequence
// (what follows is skipped), or not yet enough bytes to tell.
enum class Scan { Incomplete, Key, Drop, String, Overlong };

struct Scanned {
  Scan scan = Scan::Incomplete;
  size_t used = 0;  // how many bytes the outcome covers
  PcKey key;        // with Scan::Key
};

Scanned KeyOf(PcKey key, size_t used) {
  return {Scan::Key, used, std::move(key)};
}
Scanned Dropped(size_t used) {
  return {Scan::Drop, used, {}};
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
Scanned ScanLinuxFunctionKey(std::string_view p) {
  if (p.size() < 4) return {};
  if (p[3] >= 'A' && p[3] <= 'E')
    return KeyOf(ExtendedKey(static_cast<unsigned char>(kF1Scan + (p[3] - 'A'))), 4);
  return Dropped(4);
}

// The key a complete CSI or SS3 sequence stands for, the whole sequence
// being `used` bytes.
Scanned SequenceKey(std::string_view params, char final, bool csi, bool intermediates,
                    size_t used) {
  if (!csi && final == 'M') return KeyOf(kEnterKey, used);  // the keypad's Enter
  const unsigned char scan = intermediates ? 0 : csi ? CsiKey(params, final) : Ss3Key(final);
  if (scan == 0) return Dropped(used);
  return KeyOf(ExtendedKey(scan), used);
}

// A CSI or SS3 sequence after its two-byte introducer: parameters, then
// intermediates, then the final byte.
Scanned ScanSequence(std::string_view p, bool csi) {
  if (csi && p.size() >= 3 && p[2] == '[') return ScanLinuxFunctionKey(p);
  size_t i = 2;
  bool intermediates = false;
  for (; i < p.size(); ++i) {
    if (i == kMaxSequence) return {Scan::Overlong, i, {}};
    const auto c = static_cast<unsigned char>(p[i]);
    if (IsParameter(c) && !intermediates) continue;
    if (csi && c == '$' && i > 2) break;  // rxvt's shifted keys end in '$'
    if (IsIntermediate(c)) {
      intermediates = true;
      continue;
    }
    if (IsFinal(c)) break;
    // A control or a byte that has no place in a sequence cuts it short;
    // it is read again on its own.
    return Dropped(i);
  }
  if (i == p.size()) return {};
  return SequenceKey(p.substr(2, i - 2), p[i], csi, intermediates, i + 1);
}

// A character in UTF-8, taken when code page 437 has it.
Scanned ScanUtf8(std::string_view p) {
  const auto first = static_cast<unsigned char>(p[0]);
  size_t length = 0;
  char32_t cp = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2, cp = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, cp = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, cp = first & 0x07;
  } else {
    return Dropped(1);  // a stray continuation byte or a lead that UTF-8 never uses
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= p.size()) return {};
    const auto c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) return Dropped(i);
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const int code = overlong ? -1 : UnicodeToCp437(cp);
  // The PC's glyphs for its control codes (a typed or pasted ← or ♪) are
  // characters to the user, but as codes 27 or 13 they would act as Esc or
  // Enter: they are not taken.
  if (code < 0 || code < 0x20 || code == 0x7F) return Dropped(length);
  return KeyOf(PcKey(1, static_cast<char>(code)), length);
}

// A byte below 0x80 that starts nothing longer.
Scanned ScanSingleByte(unsigned char c) {
  switch (c) {
    case kExtendedLead:  // a lone NUL would read as the start of an extended key
      return Dropped(1);
    case '\n':
    case '\r':
      return KeyOf(kEnterKey, 1);
    case 0x7F:
    case '\b':
      return KeyOf(kBackspaceKey, 1);
    default:
      return KeyOf(PcKey(1, static_cast<char>(c)), 1);
  }
}

// Looks at the pending bytes from their start and hands them to the scanner
// of what they begin with.
Scanned ScanFront(std::string_view p) {
  const auto first = static_cast<unsigned char>(p[0]);
  if (first == kEscCode || first == kC1Lead) {
    if (p.size() < 2) return {};
    switch (IntroducerOf(first, static_cast<unsigned char>(p[1]))) {
      case Introducer::Csi:
        return ScanSequence(p, true);
      case Introducer::Ss3:
        return ScanSequence(p, false);
      case Introducer::String:
        return {Scan::String, 2, {}};
      case Introducer::None:
        break;
    }
    // Esc and then a key of its own: Esc typed just before it, Esc twice, or
    // an Alt+key. The byte after it is read again on its own.
    if (first == kEscCode) return KeyOf(kEscKey, 1);
  }
  if (first >= 0x80) return ScanUtf8(p);
  return ScanSingleByte(first);
}

// How many pending bytes belong to what is being skipped, and whether its
// end is among them.
struct Skipped {
  size_t used = 0;
  bool ended = false;
};

// The body of a control string, up to BEL or ST; any other ESC ends it too
// and is read afresh.
Skipped SkipString(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == kBel) return {i + 1, true};
    if (c != kEscCode && c != kC1Lead) continue;
    // ST is two bytes either way; wait for the second.
    if (i + 1 == p.size()) return {i, false};
    const auto next = static_cast<unsigned char>(p[i + 1]);
    if (c == kC1Lead && next != kC1St) continue;
    return {c == kC1Lead || next == '\\' ? i + 2 : i, true};
  }
  return {p.size(), false};
}

// The rest of an overlong sequence, up to and with its final byte.
Skipped SkipSequence(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (IsParameter(c) || IsIntermediate(c)) continue;
    return {IsFinal(c) ? i + 1 : i, true};
  }
  return {p.size(), false};
}

}  // namespace

void KeyDecoder::SkipPending() {
  const Skipped skipped = skip_ == Skip::String ? SkipString(pending_) : SkipSequence(pending_);
  if (skipped.ended) skip_ = Skip::None;
  pending_.erase(0, skipped.used);
}

void KeyDecoder::DecodePending(std::vector<PcKey>& keys) {
  while (!pending_.empty()) {
    if (skip_ != Skip::None) {
      SkipPending();
      if (skip_ != Skip::None) return;
      continue;
    }
    Scanned front = ScanFront(pending_);
    if (front.scan == Scan::Incomplete) return;
    if (front.scan == Scan::Key) keys.push_back(std::move(front.key));
    if (front.scan == Scan::String) skip_ = Skip::String;
    if (front.scan == Scan::Overlong) skip_ = Skip::Sequence;
    pending_.erase(0, std::max<size_t>(front.used, 1));
  }
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs, std::vector<PcKey>& keys) {
  if (bytes.empty()) return;
  // Bytes that come after the wait do not continue what was pending, even
  // when the caller had no chance to settle it in between.
  Decide(nowMs, keys);
  pending_.append(bytes);
  lastByteMs_ = nowMs;
  DecodePending(keys);
}

void KeyDecoder::Decide(int64_t nowMs, std::vector<PcKey>& keys) {
  if (!Pending() || MsUntilDecided(nowMs) > 0) return;
  // Only an incomplete sequence is ever left pending, or the end of what is
  // being skipped.
  if (skip_ == Skip::None && pending_ == kEscKey) keys.push_back(kEscKey);
  pending_.clear();
  skip_ = Skip::None;
}

int KeyDecoder::MsUntilDecided(int64_t nowMs) const {
  if (!Pending()) return -1;
  const int64_t left = lastByteMs_ + kEscWaitMs - nowMs;
  return static_cast<int>(std::clamp<int64_t>(left, 0, kEscWaitMs));
}

}  // namespace kestravo
