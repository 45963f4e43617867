// The numbers of a garden's objects: ponds 1-5, stones 6-55, of which the
// first CoinNumber hide the gold coins, and snow patches 56-100. Every
// object table is indexed by these numbers.
#pragma once

#include "state/state.h"

namespace topiary {

inline constexpr float kLastPond = 5;
inline constexpr float kFirstStone = 6;
inline constexpr float kLastStone = 55;
inline constexpr float kFirstSnow = 56;
inline constexpr float kLastObject = 100;

inline bool is_pond(float k) { return k >= 1 && k <= kLastPond; }
inline bool is_stone(float k) { return k >= kFirstStone && k <= kLastStone; }
inline bool is_snow(float k) { return k >= kFirstSnow && k <= kLastObject; }
inline bool is_coin_stone(const Game& g, float k) { return k >= kFirstStone && k < kFirstStone + g.CoinNumber; }

// The first stone without a coin: stones from here to kLastStone grow trees.
inline float first_plain_stone(const Game& g) { return kFirstStone + g.CoinNumber; }
// The tree table entry of plain stone i, from 1.
inline float tree_index(const Game& g, float i) { return i - kLastPond - g.CoinNumber; }

}  // namespace topiary
