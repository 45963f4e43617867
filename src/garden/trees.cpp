/*
 * Draws full trees over dug stones and animates their growth, with tree_index linking an object
 * number to its radius and colour entry.
 */
#include "garden/trees.h"

#include "garden/circles.h"
#include "state/helpers.h"
#include "state/numbering.h"
#include "state/state.h"

namespace topiary {

void TREE(Game& g, const float& i) {
  const float k = tree_index(g, i);
  const float r = g.TreeRadius(k), c = g.TreeColour(k);
  const float x = g.ObjX(i), y = g.ObjY(i);
  // A tree may be larger than its stone and cover part of a neighbour.
  filled_disc(g, x, y, r - 1, 0);
  circle_outline(g, x, y, r - 1, c);
  circle_outline(g, x, y, r - 2, c);
  for (float ring = r - 4; ring >= 4; ring -= 2) circle_outline(g, x, y, ring, c);
  filled_disc(g, x, y, 4, c);
}

void GROW2(Game& g) {
  const float first = first_plain_stone(g);
  for (float s = 1; s <= 5; ++s) {
    for (float i = first; i <= kLastStone; ++i) {
      if (g.ObjState(i) != 1) continue;
      const float k = tree_index(g, i);
      // Rings start outside the rim that TREE draws at radius - 1: for a tree radius of 20 the rim
      // is 19 and the steps add 21, 23, 25, 27 and 29.
      circle_outline(g, g.ObjX(i), g.ObjY(i), (g.TreeRadius(k) - 1) + 2 * s, g.TreeColour(k));
    }
    WAIT1(g, 300);
  }
}

}  // namespace topiary
