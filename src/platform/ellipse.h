// Rasterising the ellipse inscribed in a pixel box whose right column and
// bottom row lie outside it, exactly and symmetrically in integers.
#pragma once
#include <algorithm>
#include <cstdint>

namespace topiary {

struct EllipseBox {
  int left, top, right, bottom;  // window pixels; right and bottom excluded
};

namespace detail {

// Half-width of row `row` in doubled units, or -1 when the row misses.
// A pixel i lies inside when u = 2i + 1 - (left + right) satisfies
// (u / W)^2 + (v / H)^2 <= 1, with v = 2 row + 1 - (top + bottom).
inline bool ellipse_row(const EllipseBox& b, int row, int& x0, int& x1) {
  __int128 w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0 || row < b.top || row >= b.bottom) return false;
  __int128 v = 2 * static_cast<__int128>(row) + 1 - (b.top + b.bottom);
  __int128 rhs = w * w * (h * h - v * v);  // u^2 h^2 <= rhs
  if (rhs < 0) return false;
  __int128 u = static_cast<__int128>(__builtin_sqrtl(static_cast<long double>(rhs)) / static_cast<long double>(h));
  while (u > 0 && u * u * h * h > rhs) --u;
  while ((u + 1) * (u + 1) * h * h <= rhs) ++u;
  if (((u ^ (w + 1)) & 1) != 0) --u;  // u has the parity of W + 1
  if (u < 0) return false;
  __int128 sum = static_cast<__int128>(b.left) + b.right - 1;
  x0 = static_cast<int>((sum - u) / 2);
  x1 = static_cast<int>((sum + u) / 2);
  return true;
}

}  // namespace detail

// Calls span(row, x0, x1) for the rows first_row..last_row of the filled
// ellipse, or of its one-pixel outline: the pixels with a 4-neighbour
// outside the filled shape.
template <class Span>
void for_each_ellipse_span(const EllipseBox& b, bool filled, int first_row, int last_row, Span span) {
  int r0 = std::max(first_row, b.top), r1 = std::min(last_row, b.bottom - 1);
  for (int row = r0; row <= r1; ++row) {
    int l, r;
    if (!detail::ellipse_row(b, row, l, r)) continue;
    if (filled) {
      span(row, l, r);
      continue;
    }
    int al, ar, bl, br;
    bool above = detail::ellipse_row(b, row - 1, al, ar), below = detail::ellipse_row(b, row + 1, bl, br);
    if (!above || !below) {
      span(row, l, r);
      continue;
    }
    int il = std::max({al, bl, l + 1}), ir = std::min({ar, br, r - 1});
    if (il > ir) {
      span(row, l, r);
    } else {
      if (il > l) span(row, l, il - 1);
      if (ir < r) span(row, ir + 1, r);
    }
  }
}

}  // namespace topiary
