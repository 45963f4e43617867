// libFuzzer's entry for the journal reader: built only with clang (-DTOPIARY_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  topiary::fuzz::read_journal_bytes(data, size);
  return 0;
}
