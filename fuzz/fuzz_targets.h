// The check function of every fuzz target, declared from the list in
// targets.def. Each takes the fuzzer's bytes, reports a failed property
// through KESTRAVO_CHECK and returns 0, as libFuzzer's entry point does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestravo::fuzz {

using CheckFunction = int (*)(const uint8_t* data, size_t size);

#define KESTRAVO_FUZZ_TARGET(name, function) int function(const uint8_t* data, size_t size);
#include "targets.def"
#undef KESTRAVO_FUZZ_TARGET

}  // namespace kestravo::fuzz
