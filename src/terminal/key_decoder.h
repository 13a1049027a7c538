// Turns the bytes a terminal sends for keys into PC keys. Pure: the caller
// passes the time, so a lone ESC is told from the start of a sequence by an
// explicit wait that tests can drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pc_keys.h"

namespace kestravo {

// How terminal bytes are read:
// - ESC [ (CSI) and ESC O (SS3) start a key's sequence; one that is no key
//   the program knows, or is cut short by a byte that has no place in it, is
//   dropped whole.
// - ESC ], ESC P, ESC _, ESC ^ and ESC X start a control string (OSC, DCS,
//   APC, PM, SOS): the terminal's answers to queries. It is dropped up to its
//   end, BEL or ST (ESC \); another ESC ends it too and is read afresh.
// - The same introducers written as UTF-8 C1 characters (U+009B CSI,
//   U+008F SS3, U+0090 DCS, U+0098 SOS, U+009D OSC, U+009E PM, U+009F APC,
//   U+009C ST) count as their ESC forms. A byte of 0x80 to 0x9F on its own
//   is no UTF-8 and is dropped alone, so raw 8-bit controls are not read.
// - ESC followed by any other byte is the Esc key, and that byte is read on
//   its own: a pasted "Esc, N, Enter" answers a question. An Alt+key, which
//   terminals send the same way, reads as Esc and the key; the program has
//   no Alt keys.
// - A cursor position report (ESC [ row ; column R) ends like F3 and is
//   dropped. F1 to F4 come as ESC O P to S, or ESC [ P to S bare or with a
//   modifier as "1;m": a report of row 1, column 2 to 16 cannot be told from
//   a modified F3 and reads as F3.
// - Whatever a burst of bytes holds (each within kEscWaitMs of the one
//   before) decodes the same however it is split.
class KeyDecoder {
 public:
  // How long an ESC waits for the rest of a sequence before it counts as
  // the Esc key.
  static constexpr int kEscWaitMs = 30;

  // Decodes bytes that arrived at nowMs; every key they complete is
  // appended to keys. What was pending from kEscWaitMs or more before is
  // settled first, as Decide would have, so those bytes start afresh. An
  // incomplete sequence waits for more bytes or for Decide.
  void Feed(std::string_view bytes, int64_t nowMs, std::vector<PcKey>& keys);

  // Settles what is still pending once nothing more has come for
  // kEscWaitMs: a lone ESC becomes the Esc key, the start of any other
  // sequence or a control string without its end is dropped. Call it only
  // after reading every byte there is.
  void Decide(int64_t nowMs, std::vector<PcKey>& keys);

  // Milliseconds from nowMs until Decide would settle the pending bytes:
  // -1 when nothing is pending, 0 when it is due.
  int MsUntilDecided(int64_t nowMs) const;

  bool Pending() const { return !pending_.empty() || skip_ != Skip::None; }

 private:
  // What is being dropped as it comes, beyond the pending bytes: a control
  // string up to its end, or a sequence grown too long up to its final byte.
  enum class Skip { None, String, Sequence };

  // Drops pending bytes of what is being skipped, up to its end if they
  // reach it.
  void SkipPending();
  // Takes every key the pending bytes complete, one scanner at a time.
  void DecodePending(std::vector<PcKey>& keys);

  std::string pending_;
  Skip skip_ = Skip::None;
  int64_t lastByteMs_ = 0;
};

}  // namespace kestravo
