// Terminal input through the key decoder, with the time between bytes drawn
// by the fuzzer. No input crashes it; every key it gives is a PC key; and
// however the bytes are split, what arrives in one burst (each byte within
// the decoder's Esc wait of the one before) decodes as that burst read all
// at once. A gap of the wait or more ends a burst, whether or not the
// terminal woke in it to settle what was pending.
//
// The input is a list of steps. A step is a control byte and the bytes it
// counts: bits 0-3 how many bytes follow (0 to 15), bit 4 whether the wait
// woke before they arrived, bits 5-7 the gap before them (kGapsMs).

#include <array>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "terminal/key_decoder.h"
#include "terminal/pc_keys.h"

namespace kestravo::fuzz {
namespace {

constexpr int kWait = KeyDecoder::kEscWaitMs;
constexpr std::array<int, 8> kGapsMs = {0, 1, 5, kWait - 1, kWait, kWait + 1, 200, 5000};

bool IsPcScanCode(unsigned char scan) {
  switch (scan) {
    case kShiftTabScan:
    case kHomeScan:
    case kUpScan:
    case kPgUpScan:
    case kLeftScan:
    case kRightScan:
    case kEndScan:
    case kDownScan:
    case kPgDnScan:
    case kInsScan:
    case kDelScan:
    case kF11Scan:
    case kF12Scan:
      return true;
    default:
      return scan >= kF1Scan && scan <= kF10Scan;
  }
}

// One byte other than NUL, or NUL and a scan code of a key the decoder knows.
bool IsPcKey(const PcKey& key) {
  if (key.size() == 1) return key[0] != '\0';
  return IsExtended(key) && IsPcScanCode(static_cast<unsigned char>(key[1]));
}

std::string Describe(const std::vector<PcKey>& keys) {
  std::string out;
  for (const PcKey& key : keys) out += "[" + Printable(key) + "]";
  return out;
}

std::vector<PcKey> DecodeAtOnce(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  decoder.Feed(bytes, 0, keys);
  decoder.Decide(kWait, keys);
  KESTRAVO_CHECK(!decoder.Pending(), "pending after its wait: " + Printable(bytes));
  return keys;
}

void CheckPending(const KeyDecoder& decoder, int64_t now) {
  const int left = decoder.MsUntilDecided(now);
  KESTRAVO_CHECK(decoder.Pending() ? left >= 0 && left <= kWait : left == -1,
                 "MsUntilDecided " + std::to_string(left));
}

}  // namespace

int CheckKeyDecoder(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  KeyDecoder decoder;
  std::vector<PcKey> keys;
  std::vector<std::string> bursts;
  std::string all;
  int64_t now = 1'000'000;
  int64_t lastByte = 0;
  while (!input.Empty()) {
    const uint8_t control = input.Byte();
    const std::string bytes(input.Take(control & 0x0F));
    now += kGapsMs[control >> 5];
    if ((control & 0x10) != 0) decoder.Decide(now, keys);
    if (!bytes.empty()) {
      if (bursts.empty() || now - lastByte >= kWait) bursts.emplace_back();
      bursts.back() += bytes;
      all += bytes;
      lastByte = now;
    }
    decoder.Feed(bytes, now, keys);
    CheckPending(decoder, now);
    // The terminal settles what is due after every read.
    decoder.Decide(now, keys);
    CheckPending(decoder, now);
  }
  decoder.Decide(now + kWait, keys);
  KESTRAVO_CHECK(!decoder.Pending(), "pending after its wait: " + Printable(all));

  KESTRAVO_CHECK(keys.size() <= all.size(),
                 std::to_string(keys.size()) + " keys of " + std::to_string(all.size()) + " bytes");
  for (const PcKey& key : keys) KESTRAVO_CHECK(IsPcKey(key), "not a PC key: " + Printable(key));

  std::vector<PcKey> expected;
  for (const std::string& burst : bursts) {
    const std::vector<PcKey> burstKeys = DecodeAtOnce(burst);
    expected.insert(expected.end(), burstKeys.begin(), burstKeys.end());
  }
  KESTRAVO_CHECK(keys == expected, "timed " + Describe(keys) + ", in bursts " + Describe(expected) +
                                       ", of " + Printable(all));
  return 0;
}

}  // namespace kestravo::fuzz
