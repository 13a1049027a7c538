// Turns the bytes a terminal sends for keys into PC keys. Pure: the caller
// passes the time, so a lone ESC is told from the start of a sequence by an
// explicit wait that tests can drive.
//
// ESC [ (CSI) and ESC O (SS3) start a key's sequence; one that is no key the
// program knows, or is cut short by a byte that has no place in it, is
// dropped whole. ESC followed by any other byte is the Esc key, and that
// byte is read on its own: a pasted "Esc, N, Enter" answers a question. An
// Alt+key, which terminals send the same way, reads as Esc and the key; the
// program has no Alt keys. Whatever a burst of bytes holds (each within
// kEscWaitMs of the one before) decodes the same however it is split.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kestravo {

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
  // sequence is dropped. Call it only after reading every byte there is.
  void Decide(int64_t nowMs, std::vector<PcKey>& keys);

  // Milliseconds from nowMs until Decide would settle the pending bytes:
  // -1 when nothing is pending, 0 when it is due.
  int MsUntilDecided(int64_t nowMs) const;

  bool Pending() const { return !pending_.empty() || skip_ != Skip::None; }

 private:
  enum class Scan { Incomplete, Key, Drop, Overlong };
  // What is being dropped as it comes, beyond the pending bytes: a sequence
  // grown too long, up to its final byte.
  enum class Skip { None, Sequence };

  // Looks at the pending bytes from their start: a complete key (into key),
  // a sequence to drop, the start of an overlong sequence (to skip what
  // follows), or not yet complete. `used` is how many bytes the outcome
  // covers.
  Scan ScanPending(PcKey& key, size_t& used) const;
  // Drops pending bytes of what is being skipped, up to its end if they
  // reach it.
  void SkipPending();
  void DecodePending(std::vector<PcKey>& keys);

  std::string pending_;
  Skip skip_ = Skip::None;
  int64_t lastByteMs_ = 0;
};

}  // namespace kestravo
