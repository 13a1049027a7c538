// The PC's sixteen text colours by their numbers, as printing and the window
// kit take them: a foreground of 0 to 15 (kBlink added makes it blink), a
// background of 0 to 7. An attribute byte holds background * 16 +
// foreground. The numbers are BGR: the renderer swaps red and blue for ANSI.
#pragma once

namespace kestravo {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGray = 7;
// Foregrounds only: the bright half.
inline constexpr int kDarkGray = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

// Added to a foreground, it makes the characters blink.
inline constexpr int kBlink = 16;

}  // namespace kestravo
