// libFuzzer's entry for the script reader: built only with clang (-DTOPIARY_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  topiary::fuzz::read_script_bytes(data, size);
  return 0;
}
