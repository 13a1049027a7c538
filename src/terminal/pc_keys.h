// The PC keyboard's keys as the program reads them: "" for none, one
// character for an ordinary key, two ("\0" and the scan code) for an extended
// key. Every code the program acts on is named here once.
#pragma once

#include <string>

namespace kestravo {

using PcKey = std::string;

// The first of an extended key's two characters.
inline constexpr char kExtendedLead = '\0';

inline PcKey ExtendedKey(unsigned char scanCode) {
  return PcKey{kExtendedLead, static_cast<char>(scanCode)};
}

// Character codes of ordinary keys.
inline constexpr unsigned char kBackspaceCode = 8;
inline constexpr unsigned char kTabCode = 9;
inline constexpr unsigned char kEnterCode = 13;
inline constexpr unsigned char kControlOCode = 15;
inline constexpr unsigned char kEscCode = 27;

// Scan codes of extended keys.
inline constexpr unsigned char kShiftTabScan = 15;
inline constexpr unsigned char kF1Scan = 59;  // F2 to F10 follow: 60 to 68
inline constexpr unsigned char kF6Scan = 64;
inline constexpr unsigned char kF10Scan = 68;
inline constexpr unsigned char kHomeScan = 71;
inline constexpr unsigned char kUpScan = 72;
inline constexpr unsigned char kPgUpScan = 73;
inline constexpr unsigned char kLeftScan = 75;
inline constexpr unsigned char kRightScan = 77;
inline constexpr unsigned char kEndScan = 79;
inline constexpr unsigned char kDownScan = 80;
inline constexpr unsigned char kPgDnScan = 81;
inline constexpr unsigned char kInsScan = 82;
inline constexpr unsigned char kDelScan = 83;
inline constexpr unsigned char kF11Scan = 133;
inline constexpr unsigned char kF12Scan = 134;

// Keys as whole PcKey values, for comparing what was read.
inline const PcKey kBackspaceKey(1, static_cast<char>(kBackspaceCode));
inline const PcKey kEscKey(1, static_cast<char>(kEscCode));
inline const PcKey kEnterKey(1, static_cast<char>(kEnterCode));
inline const PcKey kF1Key = ExtendedKey(kF1Scan);
inline const PcKey kInsKey = ExtendedKey(kInsScan);

inline bool IsExtended(const PcKey& key) {
  return key.size() == 2 && key[0] == kExtendedLead;
}

}  // namespace kestravo
