#include "garden/holes.h"

#include <cmath>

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

void KASOC(Game& g, const float& m, const float& j, float& px, float& py) {
  const float d = g.ObjR(j) - g.MoverR(m);
  const float dx = g.MoverX(m) - g.ObjX(j);
  const float dy = g.MoverY(m) - g.ObjY(j);
  const float s = std::sqrt(dx * dx + dy * dy);
  px = g.ObjX(j) + (dx / s) * d;
  py = g.ObjY(j) + (dy / s) * d;
}

}  // namespace topiary
