// The start of a garden: its stored layout copied into the object tables.
#pragma once

namespace topiary {

struct Game;

// Objects 1..ObjectCount of layout `field` into ObjX/Y/R/Colour, every stone
// not yet dug (ObjState 0), pond discs and snow patches ObjState 2. The
// stored layout is only read, so a garden comes back unchanged next game.
void load_layout(Game& g, const float& field);

}  // namespace topiary
