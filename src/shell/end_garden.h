// The end of a garden, when its last coin has been found, and after the last
// garden the end of the game.
#pragma once

#include "state/state.h"

namespace topiary {

// The garden just finished is the game's last.
inline bool last_garden(const Game& g) { return g.FieldNo == g.FieldCount; }

// The panel brought up to date, the rover erased, trees in the holes of the
// stones without a coin, their growth, then the key prompt. Between gardens
// the prompt comes 2000 ms after the growth; after the last garden the panel
// is written once more and the prompt follows at once.
void end_garden(Game& g);

}  // namespace topiary
