// The trees that grow out of a finished garden's holes.
#pragma once

namespace topiary {

struct Game;

// The tree of dug stone i (6 + CoinNumber .. 55): tree table entry
// k = i - 5 - CoinNumber gives its radius and colour.
void TREE(Game& g, const float& i);
// Five growth steps of 300 ms, one more ring on every tree at each step.
void GROW2(Game& g);

}  // namespace topiary
