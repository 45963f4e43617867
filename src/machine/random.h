// The game's random generator: a 32-bit linear congruential seed that starts
// at 204 in every run and is only ever stirred, never replaced.
#pragma once
#include <cstdint>

namespace topiary {

struct Random {
  uint32_t seed = 204;

  // A value in (0, 1) with 23-bit resolution: the seed's 23 high bits as the
  // mantissa of 1.m, minus 1. Zero is skipped.
  float next() {
    for (;;) {
      seed = seed * 2058568021u + 1276750819u;
      uint32_t bits = seed >> 9;
      if (bits != 0) return static_cast<float>(bits) / 8388608.0f;
    }
  }
  void stir(uint32_t n) { seed ^= n; }
};

}  // namespace topiary
