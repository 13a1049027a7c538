// One directory record as KESTRAVO.DAT holds it. The tables keep its number
// and port as texts (NumberToText, TextToNumber in base/pc_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestravo {

inline constexpr int kRecordSize = 60;
inline constexpr int kNameSize = 25;
inline constexpr int kCitySize = 25;

// Byte offsets within a record; every number is little-endian.
inline constexpr int kNameOffset = 0;
inline constexpr int kNumberOffset = 25;  // IEEE 754 double
inline constexpr int kCityOffset = 33;
inline constexpr int kPortOffset = 58;  // signed 16-bit

struct BbsEntry {
  std::string name;  // cut or padded with blanks to 25 when encoded
  double number = 0;
  std::string city;  // cut or padded with blanks to 25 when encoded
  int16_t port = 0;
};

// The record's 60 bytes.
std::string EncodeEntry(const BbsEntry& entry);
// Reads a record from `bytes`; a record cut short (the end of a file that is
// not a whole number of records) is read as far as it goes, its missing text
// bytes taken as blanks and its missing number bytes as zero. Bytes beyond 60
// are not read.
BbsEntry DecodeEntry(std::string_view bytes);

}  // namespace kestravo
