#include "garden/holes.h"

#include "garden/circles.h"
#include "state/state.h"

namespace topiary {

void ANA(Game& g, const float& i) {
  const float x = g.ObjX(i), y = g.ObjY(i), r = g.ObjR(i);
  circle_outline(g, x, y, r - 1, 3);
  circle_outline(g, x, y, r - 2, 3);
  filled_disc(g, x, y, r - 3, 0);
}

void TAKARA(Game& g, const float& i) {
  const float x = g.ObjX(i), y = g.ObjY(i), r_stone = g.ObjR(i);
  filled_disc(g, x, y, r_stone - 1, 0);
  const float last = r_stone - 1;
  for (float r = 4; r <= last; ++r) {
    // Each ring keeps the level it was drawn with; only register 12 changes.
    const float v = 255 - (r - 1) * 5;
    g.io.set_palette_rgb(12, to_whole16(v), to_whole16(v), 0);
    circle_outline(g, x, y, r, 12);
  }
}

}  // namespace topiary
