// libFuzzer's entry for the relay's message parsers: built only with clang (-DTOPIARY_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "relay_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  topiary::fuzz::read_relay_bytes(data, size);
  return 0;
}
