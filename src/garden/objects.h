// Drawing the garden's objects, and the snow patch the rover has hit.
#pragma once

namespace topiary {

struct Game;

// Object i as its number and ObjState say: snow patch rings, a pond disc or
// stone built of concentric outlines, or a dug stone's coin or hole.
void STONE(Game& g, const float& i);
// Snow patch i was hit: erased, then redrawn 4 smaller, or melted (-1).
void DSTONE(Game& g, const float& i);

}  // namespace topiary
