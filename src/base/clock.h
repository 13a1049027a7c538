// The program's one clock.
#pragma once

#include <cstdint>

namespace kestravo {

// Milliseconds of a clock that never goes back.
int64_t MonotonicMs();

}  // namespace kestravo
