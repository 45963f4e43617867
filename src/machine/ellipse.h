// Rasterising the ellipse inscribed in a pixel box whose right column and
// bottom row lie outside it, exactly and symmetrically in integers.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace topiary {

struct EllipseBox {
  int left, top, right, bottom;  // window pixels; right and bottom excluded
};

namespace detail {

// Integer square root: the largest u with u * u <= n.
template <class Int>
Int isqrt_floor(Int n, double estimate) {
  Int u = static_cast<Int>(estimate);
  while (u > 0 && u * u > n) --u;
  while ((u + 1) * (u + 1) <= n) ++u;
  return u;
}

// The span of row `row`, or false when the row misses. A pixel i lies inside
// when u = 2i + 1 - (left + right) satisfies (u / W)^2 + (v / H)^2 <= 1, with
// v = 2 row + 1 - (top + bottom): exact, so every shape is symmetric.
template <class Int>
bool ellipse_row_in(const EllipseBox& b, int row, int& x0, int& x1) {
  Int w = b.right - b.left, h = b.bottom - b.top;
  Int v = 2 * static_cast<Int>(row) + 1 - (static_cast<Int>(b.top) + b.bottom);
  Int rhs = w * w * (h * h - v * v);  // u^2 h^2 <= rhs, that is u^2 <= rhs / h^2
  if (rhs < 0) return false;
  Int q = rhs / (h * h);  // floor keeps u^2 <= q equivalent, u being whole
  Int u = isqrt_floor<Int>(q, std::sqrt(static_cast<double>(q)));
  if (((u ^ (w + 1)) & 1) != 0) --u;  // u has the parity of W + 1
  if (u < 0) return false;
  Int sum = static_cast<Int>(b.left) + b.right - 1;
  x0 = static_cast<int>((sum - u) / 2);
  x1 = static_cast<int>((sum + u) / 2);
  return true;
}

inline bool ellipse_row(const EllipseBox& b, int row, int& x0, int& x1) {
  int64_t w = static_cast<int64_t>(b.right) - b.left, h = static_cast<int64_t>(b.bottom) - b.top;
  if (w <= 0 || h <= 0 || row < b.top || row >= b.bottom) return false;
  // 64 bits hold w^2 h^2 for every box the game draws; larger ones take 128.
  if (w <= 40000 && h <= 40000) return ellipse_row_in<int64_t>(b, row, x0, x1);
  return ellipse_row_in<__int128>(b, row, x0, x1);
}

}  // namespace detail

// Calls span(row, x0, x1) for the rows first_row..last_row of the filled
// ellipse, or of its one-pixel outline: the pixels with a 4-neighbour
// outside the filled shape. first_row..last_row spans at most one screen.
template <class Span>
void for_each_ellipse_span(const EllipseBox& b, bool filled, int first_row, int last_row, Span span) {
  int r0 = std::max(first_row, b.top), r1 = std::min(last_row, b.bottom - 1);
  if (r0 > r1) return;
  if (filled) {
    for (int row = r0, l, r; row <= r1; ++row)
      if (detail::ellipse_row(b, row, l, r)) span(row, l, r);
    return;
  }
  // Each row's span once, with the rows just above and below for the outline.
  constexpr int kMax = 640;
  int count = r1 - r0 + 3;
  if (count > kMax) count = kMax, r1 = r0 + kMax - 3;
  int left[kMax], right[kMax];
  bool hit[kMax];
  for (int i = 0; i < count; ++i) hit[i] = detail::ellipse_row(b, r0 - 1 + i, left[i], right[i]);
  for (int i = 1; i + 1 < count; ++i) {
    if (!hit[i]) continue;
    int row = r0 - 1 + i, l = left[i], r = right[i];
    if (!hit[i - 1] || !hit[i + 1]) {
      span(row, l, r);
      continue;
    }
    int il = std::max({left[i - 1], left[i + 1], l + 1}), ir = std::min({right[i - 1], right[i + 1], r - 1});
    if (il > ir) {
      span(row, l, r);
    } else {
      if (il > l) span(row, l, il - 1);
      if (ir < r) span(row, ir + 1, r);
    }
  }
}

}  // namespace topiary
