// The play screen: the garden repainted on the graphics plane, and the score
// panel in the text grid on both sides of it.
#pragma once

namespace topiary {

struct Game;

// Backdrop, wall band, floor, then objects 1..ObjectCount in number order.
// Draws neither the rover nor any text.
void FRESH1(Game& g);
// The garden list with the current garden reversed, the coins of sides A
// and B, and the coin setting; leaves the text colour at 7.
void SCORE(Game& g);

}  // namespace topiary
