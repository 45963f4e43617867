// The game's tables: fixed-size arrays indexed by game numbers, as the game
// writes them: MoverX(i), LayoutX(g, i). Element 0 exists; the game fills
// and reads its tables from element 1.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/convert.h"
#include "machine/errors.h"

namespace topiary {

namespace detail {
// A game number as a table index: the nearest whole number (half away from
// zero), which must name an element of a table of `size` elements.
inline size_t table_slot(float i, size_t size) {
  // Almost every index is already a whole number: take it as it stands.
  if (i >= 0 && i < static_cast<float>(size)) {
    const auto whole = static_cast<size_t>(i);
    if (static_cast<float>(whole) == i) return whole;
  }
  int32_t k = to_whole32(i);
  if (k < 0 || static_cast<size_t>(k) >= size) throw RuntimeError(kIllegalArgument, "table index");
  return static_cast<size_t>(k);
}
}  // namespace detail

// Elements 0 .. N-1.
template <class T, size_t N>
struct Table {
  std::array<T, N> element{};

  T& operator()(float i) { return element[detail::table_slot(i, N)]; }
  const T& operator()(float i) const { return element[detail::table_slot(i, N)]; }
  static constexpr size_t size() { return N; }
};

// Elements (0 .. N1-1, 0 .. N2-1).
template <class T, size_t N1, size_t N2>
struct Table2 {
  std::array<std::array<T, N2>, N1> element{};

  T& operator()(float a, float b) { return element[detail::table_slot(a, N1)][detail::table_slot(b, N2)]; }
  const T& operator()(float a, float b) const {
    return element[detail::table_slot(a, N1)][detail::table_slot(b, N2)];
  }
  static constexpr size_t rows() { return N1; }
  static constexpr size_t columns() { return N2; }
};

}  // namespace topiary
