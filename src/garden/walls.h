// The garden rectangle and its four walls.
#pragma once

namespace topiary {

struct Game;

// FieldLeft/Bottom/Width/Height, WallCount and the wall segments 1..4.
void DFWALL(Game& g);

}  // namespace topiary
