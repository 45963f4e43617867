// Whole-number conversion, integer division, texts to numbers and the
// random generator.
#include <gtest/gtest.h>

#include <cmath>

#include "machine/convert.h"
#include "machine/errors.h"
#include "machine/random.h"

using namespace topiary;

namespace {
// Gives the number of the RuntimeError the call throws, or 0 when it returns normally; the call's
// own result is dropped, and an exception of another type passes through.
int error_of(auto&& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}
}  // namespace

TEST(ToWhole, HalvesGoAwayFromZero) {
  // Each input goes through both widths, so each must still fit 16 bits once rounded: -32768.4
  // becomes -32768, the lowest value allowed.
  struct {
    double in;
    int32_t out;
  } cases[] = {{2.5, 3},   {-2.5, -3}, {2.49, 2},    {-2.49, -2}, {0, 0},           {0.5, 1},
               {-0.5, -1}, {1.5, 2},   {0.49999997, 0}, {32767.4, 32767}, {-32768.4, -32768}};
  for (auto c : cases) {
    EXPECT_EQ(to_whole32(c.in), c.out) << c.in;
    EXPECT_EQ(to_whole16(c.in), c.out) << c.in;
  }
  EXPECT_EQ(to_whole32(0.49999997f), 0) << "no single-precision rounding of x + 0.5";
}

TEST(ToWhole, OutOfRangeIsErrorSix) {
  EXPECT_EQ(error_of([] { to_whole16(40000); }), 6);
  // The range is judged after rounding: 32767.5 becomes 32768 and fails, while 32767.4 above
  // becomes 32767 and passes.
  EXPECT_EQ(error_of([] { to_whole16(32767.5); }), 6);
  EXPECT_EQ(error_of([] { to_whole16(-32768.5); }), 6);
  EXPECT_EQ(error_of([] { to_whole32(2147483647.5); }), 6);
  EXPECT_EQ(error_of([] { to_whole32(NAN); }), 6);
  EXPECT_EQ(error_of([] { to_whole32(INFINITY); }), 6);
  EXPECT_EQ(to_whole32(-2147483648.4), INT32_MIN);
  EXPECT_EQ(to_whole32(40000), 40000);
}

TEST(IntegerDivision, TruncatesAndTheRemainderTakesTheDividendsSign) {
  EXPECT_EQ(int_mod(8, 7), 1);
  EXPECT_EQ(int_mod(-8, 7), -1);
  EXPECT_EQ(int_mod(7.6, 7), 1) << "operands are rounded first";
  EXPECT_EQ(int_div(-7, 2), -3);
  // The true quotient, 2147483648, does not fit in 32 bits; the expected result wraps to INT32_MIN
  // and raises no error.
  EXPECT_EQ(int_div(INT32_MIN, -1.0) , INT32_MIN);
  // The divisor is rounded before it is checked, so 0.4 counts as zero.
  EXPECT_EQ(error_of([] { int_mod(3, 0.4); }), kDivisionByZero);
}

TEST(Texts, RightTextAndTextToNumber) {
  EXPECT_EQ(right_text("09:05:07", 2), "07");
  EXPECT_EQ(right_text("ab", 5), "ab");
  EXPECT_EQ(right_text("ab", 0), "");
  EXPECT_EQ(error_of([] { right_text("ab", -1); }), 5);
  EXPECT_EQ(text_to_number("07"), 7);
  // Leading spaces are skipped and reading stops at the first character that cannot continue the
  // number; a text with no number gives 0, not an error.
  EXPECT_EQ(text_to_number("  -12.5x3"), -12.5);
  EXPECT_EQ(text_to_number("+3"), 3);
  EXPECT_EQ(text_to_number("abc"), 0);
  EXPECT_EQ(text_to_number(""), 0);
}

TEST(Random, SequenceFromSeed204) {
  // Worked out independently: seed = seed * 0x7AB34155 + 0x4C19ABE3 mod 2^32,
  // value = (seed >> 9) / 2^23.
  Random r;
  // From seed 204 the first state is 0x12F1BB9F, and shifted right by 9 that is 620765.
  EXPECT_EQ(r.next(), 620765.0f / 8388608.0f);
  EXPECT_EQ(r.seed, 0x12F1BB9Fu);
  EXPECT_EQ(r.next(), 7771819.0f / 8388608.0f);
  EXPECT_EQ(r.next(), 747984.0f / 8388608.0f);
  EXPECT_EQ(r.next(), 1559201.0f / 8388608.0f);
  EXPECT_EQ(r.seed, 0x2F954200u);
}

TEST(Random, StirTwiceWithTheSameNumberRestoresTheSeed) {
  Random a, b;
  a.stir(37);
  EXPECT_NE(a.seed, 204u);
  EXPECT_NE(a.next(), b.next());
  Random c;
  c.stir(59);
  c.stir(59);
  Random d;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.next(), d.next());
}

TEST(Random, ZeroIsNeverReturned) {
  // 0x7AB34155 is odd, so the step is a bijection: find the seed whose next
  // state has 23 zero high bits and check that the draw skips it.
  uint32_t inverse = 1;  // multiplicative inverse mod 2^32 by Newton's method
  // The start value 1 is right in the lowest bit, and each pass doubles the correct low bits: 2,
  // 4, 8, 16, 32. Unsigned wrap-around does the mod 2^32.
  for (int i = 0; i < 5; ++i) inverse *= 2 - 2058568021u * inverse;
  Random r;
  r.seed = (0x00000100u - 1276750819u) * inverse;  // next state 0x100: bits 0
  float v = r.next();
  EXPECT_GT(v, 0.0f);
  EXPECT_LT(v, 1.0f);
  // A different final state shows that the generator stepped again instead of altering the zero it
  // drew.
  EXPECT_NE(r.seed, 0x100u);
}
