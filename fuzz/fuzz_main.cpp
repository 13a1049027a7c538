// libFuzzer's entry point for one target; the build compiles this file once
// per line of targets.def, naming the target's check function in
// KESTRAVO_FUZZ_CHECK.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kestravo::fuzz::KESTRAVO_FUZZ_CHECK(data, size);
}
