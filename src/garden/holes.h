// Dug stones: the hole and the gold coin.
#pragma once

namespace topiary {

struct Game;

// The hole of dug stone i: a two-pixel rim in colour 3 round a pit of colour 0.
void ANA(Game& g, const float& i);
// The gold coin of dug stone i: six rings shading from 240 inward to 215 at
// the rim, drawn through palette register 12, which keeps (215, 215, 0).
void TAKARA(Game& g, const float& i);

}  // namespace topiary
