/*
 * Converts a directory entry to its fixed 60-byte record and back, moving numbers byte by byte
 * with shifts so the layout does not depend on the machine's byte order.
 */
#include "directory/bbs_entry.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kestravo {
namespace {

static_assert(std::numeric_limits<double>::is_iec559, "records hold IEEE 754 doubles");
static_assert(kNameSize + 8 + kCitySize + 2 == kRecordSize);

// A text field: cut to its size or padded with blanks.
void PutField(std::string& record, int offset, std::string_view text, int size) {
  // Writes only the text's bytes; the padding is the blanks already in the record, and replacing n
  // bytes by n keeps later offsets in place.
  const size_t n = std::min(text.size(), static_cast<size_t>(size));
  record.replace(static_cast<size_t>(offset), n, text.substr(0, n));
}

// Without the unsigned cast a byte of 0x80 or more could sign-extend and set the higher bits of
// the number it is ORed into.
uint8_t ByteAt(std::string_view record, int offset) {
  return static_cast<uint8_t>(record[static_cast<size_t>(offset)]);
}

}  // namespace

std::string EncodeEntry(const BbsEntry& entry) {
  std::string record(kRecordSize, ' ');
  PutField(record, kNameOffset, entry.name, kNameSize);
  const uint64_t bits = std::bit_cast<uint64_t>(entry.number);
  for (int k = 0; k < 8; ++k)
    record[static_cast<size_t>(kNumberOffset + k)] = static_cast<char>((bits >> (8 * k)) & 0xFF);
  PutField(record, kCityOffset, entry.city, kCitySize);
  // A negative port keeps its two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
  const auto port = static_cast<uint16_t>(entry.port);
  record[kPortOffset] = static_cast<char>(port & 0xFF);
  record[kPortOffset + 1] = static_cast<char>(port >> 8);
  return record;
}

BbsEntry DecodeEntry(std::string_view bytes) {
  // What a short record lacks: blanks in the texts, zero in the numbers.
  std::string record(kRecordSize, ' ');
  record.replace(kNumberOffset, 8, 8, '\0');
  record.replace(kPortOffset, 2, 2, '\0');
  const size_t n = std::min(bytes.size(), static_cast<size_t>(kRecordSize));
  // Given 59 bytes, the port gets its low byte from them and keeps a zero high byte.
  record.replace(0, n, bytes.substr(0, n));

  BbsEntry entry;
  entry.name = record.substr(kNameOffset, kNameSize);
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | ByteAt(record, kNumberOffset + k);
  entry.number = std::bit_cast<double>(bits);
  entry.city = record.substr(kCityOffset, kCitySize);
  const auto port =
      static_cast<uint16_t>(ByteAt(record, kPortOffset) | (ByteAt(record, kPortOffset + 1) << 8));
  entry.port = static_cast<int16_t>(port);
  return entry;
}

}  // namespace kestravo
