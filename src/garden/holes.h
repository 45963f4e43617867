// Dug stones: the hole, the gold coin, and the contact point of a figure
// inside a larger object.
#pragma once

namespace topiary {

struct Game;

// The hole of dug stone i: a two-pixel rim in colour 3 round a pit of colour 0.
void ANA(Game& g, const float& i);
// The gold coin of dug stone i: six rings shading from 240 inward to 215 at
// the rim, drawn through palette register 12, which keeps (215, 215, 0).
void TAKARA(Game& g, const float& i);
// The point of object j on the line from its centre towards figure m's
// centre, ObjR(j) - MoverR(m) from the object's centre. The centres differ.
void KASOC(Game& g, const float& m, const float& j, float& px, float& py);

}  // namespace topiary
