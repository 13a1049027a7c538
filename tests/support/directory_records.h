// The directory's texts and records as the tests write them.
#pragma once

#include <cstdint>
#include <string>

#include "directory/bbs_entry.h"

namespace kestravo::test {

// A text cut or padded with blanks to `width`, as the directory's name and
// city fields hold it.
inline std::string Pad(const std::string& text, size_t width = 25) {
  std::string out = text;
  out.resize(width, ' ');
  return out;
}

// One 60-byte KESTRAVO.DAT record.
inline std::string Record(const std::string& name, double number, const std::string& city,
                          int16_t port) {
  return EncodeEntry(BbsEntry{name, number, city, port});
}

}  // namespace kestravo::test
