// What the PC's text screen holds: 80 x 25 cells of (code page 437 character,
// attribute) and the hardware cursor. Shared by the screen model and the
// terminal renderer, so it lives in the terminal layer and has no behaviour.
#pragma once

#include <array>
#include <cstdint>

namespace kestravo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct ScreenImage {
  // Row-major, row 1 column 1 at index 0.
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int cursorRow = 1;  // 1..25
  int cursorCol = 1;  // 1..80
  bool cursorVisible = true;
  int scanFirst = 6;  // cursor shape: first and last scan line (0..7)
  int scanLast = 7;

  Cell& At(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& At(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  friend bool operator==(const ScreenImage&, const ScreenImage&) = default;
};

}  // namespace kestravo
