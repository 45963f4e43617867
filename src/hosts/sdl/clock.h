// The clock both threads of the window time themselves by: CLOCK_MONOTONIC,
// which on Linux counts from system start.
#pragma once
#include <time.h>

#include <cstdint>

namespace topiary {

inline int64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace topiary
