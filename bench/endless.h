// A headless backend for benchmarks: a benchmark pumps far past the end time
// that tests and tools set, so its runs must never end of themselves.
#pragma once
#include <cstdint>
#include <limits>

#include "hosts/headless/headless.h"

namespace topiary::bench {

inline HeadlessOptions endless() {
  HeadlessOptions options;
  options.end_ms = std::numeric_limits<uint64_t>::max();
  return options;
}

}  // namespace topiary::bench
