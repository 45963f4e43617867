// libFuzzer's entry for the journal reader: built only with clang (-DTOPIARY_FUZZ=ON).
// Half the changes are followed by a repair of the journal's CRCs, so that
// they reach the records behind them; the reader gets the bytes raw.
#include <cstddef>
#include <cstdint>

#include "readers.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  topiary::fuzz::read_journal_bytes(data, size);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 2 == 0) size = topiary::fuzz::repair_journal(data, size);
  return size;
}
