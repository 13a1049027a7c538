// The look of every pick list: eight 16-bit words loaded from the menu file.
#pragma once

#include <array>
#include <cstdint>

namespace kestravo {

struct PickListSettings {
  std::array<int16_t, 8> words{};

  int16_t& NormalColor() { return words[0]; }
  int16_t& HighlightColor() { return words[1]; }
  int16_t& FrameCode() { return words[3]; }
  int16_t& PointerColor() { return words[5]; }
  int16_t& ShadowCode() { return words[6]; }
  int16_t& StyleCode() { return words[7]; }
};

}  // namespace kestravo
