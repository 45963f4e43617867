/*
 * Rounds, divides and parses numbers by the game's rules. round_away feeds the two range-checked
 * conversions, and int_div and int_mod pass both operands through to_whole32, so its overflow
 * error can come from them too. to_pixel stands apart: it rounds halves to even and limits large
 * values where the others throw.
 */
#include "machine/convert.h"

#include <cmath>
#include <limits>

#include "machine/errors.h"

namespace topiary {
namespace {

// Work in double so that x + 0.5 is exact for every float argument
// (0.49999997f + 0.5f would round up to 1 in single precision).
double round_away(double x) {
  if (std::isnan(x)) return x;  // fails every range check below
  // Adding the half before cutting takes 2.5 to 3; the branch below takes -2.5 to -3.
  if (x > 0) return std::trunc(x + 0.5);
  if (x < 0) return std::trunc(x - 0.5);
  return 0;
}

}  // namespace

int16_t to_whole16(double x) {
  double r = round_away(x);
  // Written as a negated range so that NaN, which fails both comparisons, throws too. The test
  // follows the rounding: 32767.4 passes as 32767, but 32767.5 becomes 32768 and throws.
  if (!(r >= -32768.0 && r <= 32767.0)) throw RuntimeError(kOverflow, "to_whole16");
  return static_cast<int16_t>(r);
}

int32_t to_whole32(double x) {
  double r = round_away(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw RuntimeError(kOverflow, "to_whole32");
  return static_cast<int32_t>(r);
}

int32_t to_pixel(float v) {
  double r = std::nearbyint(static_cast<double>(v));  // default rounding: half to even
  // NaN must be caught before the cast, which is undefined for it; it lands far to the negative
  // side.
  if (std::isnan(r)) return std::numeric_limits<int32_t>::min() / 2;
  if (r > 1e9) return 1000000000;
  if (r < -1e9) return -1000000000;
  return static_cast<int32_t>(r);
}

int32_t int_div(double a, double b) {
  // The operands are rounded before dividing: int_div(7.5, 2) is 8 / 2, which is 4.
  int64_t x = to_whole32(a), y = to_whole32(b);
  if (y == 0) throw RuntimeError(kDivisionByZero, "integer division");
  return static_cast<int32_t>(x / y);  // 64-bit: INT_MIN / -1 does not trap
}

int32_t int_mod(double a, double b) {
  int64_t x = to_whole32(a), y = to_whole32(b);
  if (y == 0) throw RuntimeError(kDivisionByZero, "integer remainder");
  return static_cast<int32_t>(x % y);
}

std::string right_text(std::string_view text, int n) {
  if (n < 0) throw RuntimeError(kIllegalArgument, "right_text");
  size_t k = static_cast<size_t>(n);
  if (k >= text.size()) return std::string(text);
  // Counts bytes, so the cut can fall inside a double-byte character.
  return std::string(text.substr(text.size() - k));
}

double text_to_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Each digit weighs a tenth of the one before: "3.25" adds 2 * 0.1 and then 5 * 0.01 to 3.
      value += (text[i++] - '0') * scale;
      scale /= 10;
    }
  }
  // Whatever follows the number is ignored: "-12ab" gives -12.
  return negative ? -value : value;
}

}  // namespace topiary
