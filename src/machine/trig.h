// The cosine and sine of a single-precision angle, correctly rounded to
// single precision, for everything that decides a pixel or a position.
// glibc's cosf/sinf miss the correctly rounded value for about one angle in
// 80 that the gardens can draw, and other C libraries (the browser build's)
// miss others; the double functions rounded to single hit it for every angle
// the game uses, so the same seed gives the same pictures everywhere.
#pragma once
#include <cmath>

namespace topiary {

inline float cos_single(float t) { return static_cast<float>(std::cos(static_cast<double>(t))); }
inline float sin_single(float t) { return static_cast<float>(std::sin(static_cast<double>(t))); }

}  // namespace topiary
