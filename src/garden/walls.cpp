/*
 * Sets the field rectangle and derives its four walls from it, spanning x 80 to 540 and y 16 to
 * 416.
 */
#include "garden/walls.h"

#include "state/state.h"

namespace topiary {

void DFWALL(Game& g) {
  g.FieldLeft = 80;
  g.FieldBottom = 16;
  g.FieldWidth = 460;
  g.FieldHeight = 400;
  g.WallCount = 4;
  const float left = g.FieldLeft, right = g.FieldLeft + g.FieldWidth;
  const float bottom = g.FieldBottom, top = g.FieldBottom + g.FieldHeight;
  // Walls 1 and 2 are vertical (tested against x), 3 and 4 horizontal.
  struct Wall {
    // side is the sign of a velocity leaving the field through that wall; detect_contacts
    // multiplies the two and counts only a positive product.
    float x1, y1, x2, y2, side;
  };
  const Wall walls[4] = {
      {left, bottom, left, top, -1},
      {right, bottom, right, top, +1},
      {left, bottom, right, bottom, -1},
      {left, top, right, top, +1},
  };
  for (float j = 1; j <= 4; ++j) {
    const Wall& w = walls[to_whole16(j - 1)];
    g.WallX1(j) = w.x1;
    g.WallY1(j) = w.y1;
    g.WallX2(j) = w.x2;
    g.WallY2(j) = w.y2;
    g.WallSide(j) = w.side;
  }
}

}  // namespace topiary
