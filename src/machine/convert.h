// Numeric rules the game's arithmetic relies on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace topiary {

// Nearest whole number, an exact half away from zero; outside the type's
// range is run-time error 6.
int16_t to_whole16(double x);
int32_t to_whole32(double x);

// Graphics coordinates: nearest whole number, an exact half to the even
// neighbour. Out-of-range values saturate (they are clipped anyway).
int32_t to_pixel(float v);

// Integer division and remainder of the game: both operands through
// to_whole32, quotient truncated toward zero, remainder with the sign of the
// dividend; a zero divisor is the division-by-zero error.
int32_t int_div(double a, double b);
int32_t int_mod(double a, double b);

// The last n bytes of text (all of it when shorter); n < 0 is error 5.
std::string right_text(std::string_view text, int n);

// The number written at the start of the text: leading spaces, optional
// sign, digits, optional point and digits. No digits give 0.
double text_to_number(std::string_view text);

}  // namespace topiary
