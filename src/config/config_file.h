// KESTRAVO.CFG: seven text lines in the current directory, read at start-up
// and written by the configuration utility.
//
// Reading: a line ends at a line feed, a carriage return just before it being
// dropped, so a file edited on Linux reads like one written here. An
// end-of-file character (26) ends the file wherever it stands, as DOS copies
// leave it. Text after the last line end is a line of its own.
#pragma once

#include <string>
#include <string_view>

#include "config/config_values.h"

namespace kestravo {

inline constexpr const char* kConfigFileName = "KESTRAVO.CFG";
// Written first and renamed over the file, so a failed write leaves the old
// file as it was.
inline constexpr const char* kConfigTempName = "KESTRAVO.CFG.tmp";

// True when the file is accepted: every value read and LoginPrefix set from
// the control code. False when the configuration utility is needed (no file,
// an unreadable one, fewer than four lines, a port other than COM1 or COM2, a
// speed not in the list); the values read before that point are kept and
// LoginPrefix is left alone. Lines 5 to 7 are read only while the file lasts:
// a value whose line is absent keeps what it held. A KESTRAVO.CFG that is
// not a regular file (a FIFO, a device, a directory) ends the program with a
// message naming it, rather than lead to the form, which would replace it.
bool ReadConfiguration(ConfigValues& values, std::string& LoginPrefix);

// Replaces the file with the seven values, each ended by CR LF. The file is
// readable by its owner only, at every moment. A failure ends the program
// with a message naming the error and leaves the old file untouched.
void WriteConfiguration(const ConfigValues& values);

// The control characters sent ahead of every outdial login: "X" gives
// control-X control-R, "V" control-V, "I" a tab, "IV" and "VI" a tab then
// control-V; anything else nothing. The code is upper-cased, not trimmed.
std::string LoginPrefixFor(std::string_view controlCode);

}  // namespace kestravo
