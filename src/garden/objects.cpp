/*
 * Draws garden objects by number and state, and shrinks a snow patch through DSTONE, which calls
 * STONE to redraw it.
 */
#include "garden/objects.h"

#include "garden/circles.h"
#include "garden/holes.h"
#include "state/numbering.h"
#include "state/state.h"

namespace topiary {

void STONE(Game& g, const float& i) {
  const float x = g.ObjX(i), y = g.ObjY(i), r = g.ObjR(i), c = g.ObjColour(i);
  // Three independent tests, in this order.
  if (g.ObjState(i) == 2 && is_snow(i)) {
    for (float ring = r - 1; ring >= 1; ring -= 2) circle_outline(g, x, y, ring, c);
  }
  if (is_pond(i) || g.ObjState(i) == 0) {
    // Concentric outlines, innermost first, not one filled disc.
    const float last = r - 1;
    for (float ring = 1; ring <= last; ++ring) circle_outline(g, x, y, ring, c);
  }
  if (g.ObjState(i) == 1) {
    if (is_coin_stone(g, i)) TAKARA(g, i);
    else ANA(g, i);
  }
}

void DSTONE(Game& g, const float& i) {
  // The erasing disc needs the old radius, so it comes before the shrinking. A patch of radius 14
  // goes to 10 on one hit and to ObjState -1 on the next, after which detect_contacts skips it.
  filled_disc(g, g.ObjX(i), g.ObjY(i), g.ObjR(i) - 1, 0);
  if (g.ObjR(i) > 10) {
    g.ObjR(i) = g.ObjR(i) - 4;
    STONE(g, i);
  } else {
    g.ObjState(i) = -1;
  }
}

}  // namespace topiary
