// libFuzzer's entry: built only with clang (-DTOPIARY_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "run_one.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  topiary::fuzz::run_one(data, size);
  return 0;
}
