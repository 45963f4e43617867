// The single-precision cosine and sine that decide pixels and positions must
// be the correctly rounded values, whatever C library the build has: checked
// against long double (64-bit mantissa) results rounded once to single.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "machine/trig.h"

using namespace topiary;

namespace {

float correct_cos(float t) { return static_cast<float>(std::cos(static_cast<long double>(t))); }
float correct_sin(float t) { return static_cast<float>(std::sin(static_cast<long double>(t))); }

}  // namespace

// The title's ring: 45 emblems, -8 degrees apart, one full turn.
TEST(Trig, TitleRingAnglesAreCorrectlyRounded) {
  const float pi = 3.14159f;
  for (float j = 0; j <= 44; ++j) {
    const float a = j * -8 * pi / 180;
    EXPECT_EQ(cos_single(a), correct_cos(a)) << "j = " << j << ", a = " << a;
    EXPECT_EQ(sin_single(a), correct_sin(a)) << "j = " << j << ", a = " << a;
  }
  // The first emblem stands on the ring's right, level with its centre.
  EXPECT_EQ(110 * cos_single(0) + 300, 410.0f);
  EXPECT_EQ(110 * sin_single(0) + 203, 203.0f);
}

// Angles over two full turns either way, as the gardens' zones draw them.
TEST(Trig, AnglesOverTwoTurnsAreCorrectlyRounded) {
  std::mt19937 random(20261219);
  std::uniform_real_distribution<float> angle(-12.6f, 12.6f);
  int wrong = 0;
  for (int k = 0; k < 200000; ++k) {
    const float t = angle(random);
    if (cos_single(t) != correct_cos(t) || sin_single(t) != correct_sin(t)) {
      if (++wrong <= 5) ADD_FAILURE() << "angle " << t << " (bits " << std::hex << std::bit_cast<uint32_t>(t) << ")";
    }
  }
  EXPECT_EQ(wrong, 0);
}
