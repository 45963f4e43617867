/*
 * Turns polled pointer and button states into a starting place and a launch velocity for the
 * rover. Both procedures spin on the button state until the player acts. The geometry they rely on
 * is kept in two functions that read no input, so a planner gets the same answers as a player.
 */
#include "screens/steering.h"

#include <cmath>

#include "garden/rover.h"
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {
namespace {

constexpr int kLeft = 0, kRight = 1;

bool held(Game& g, int button) { return g.io.button_down(button) == -1; }

void read_pointer(Game& g, float& x, float& y) {
  x = g.io.pointer_to_plane(static_cast<float>(g.io.pointer_x()));
  y = g.io.pointer_to_plane(static_cast<float>(g.io.pointer_y()));
}

bool inside_walls(const Game& g, float x, float y, float r) {
  // Strict comparisons let the rover touch a wall exactly.
  return !(x < g.WallX1(1) + r || x > g.WallX2(2) - r || y < g.WallY1(1) + r || y > g.WallY2(2) - r);
}

bool clear_of_objects(const Game& g, float x, float y) {
  const float objects = g.ObjectCount;
  for (float i = 1; i <= objects; ++i) {
    if (g.ObjState(i) < 0) continue;  // a melted snow patch blocks nothing
    const float dx = g.ObjX(i) - x, dy = g.ObjY(i) - y;
    // Comparing squares saves the root; a distance equal to the sum of the radii still passes.
    const float s = g.ObjR(i) + g.RoverRadius;
    if (dx * dx + dy * dy < s * s) return false;
  }
  return true;
}

}  // namespace

bool rover_fits(const Game& g, float x, float y) {
  return inside_walls(g, x, y, g.RoverRadius) && clear_of_objects(g, x, y);
}

void launch_velocity(float dx, float dy, float& vx, float& vy) {
  const float speed = 200;
  // The drag must not be zero, or this divides by zero. A drag of (3, 4) has d = 5 and gives (120,
  // 160).
  const float d = std::sqrt(dx * dx + dy * dy);
  vx = dx / d * speed;
  vy = dy / d * speed;
}

void FMVEL1(Game& g, float& result) {
  result = 0;
  while (!held(g, kRight) && !held(g, kLeft)) {
  }
  for (;;) {
    if (held(g, kLeft)) {
      // The right button is not looked at while the left is held.
      while (held(g, kLeft)) {
      }
    } else if (held(g, kRight)) {
      result = -1;
      return;
    }
    float x, y;
    read_pointer(g, x, y);
    if (!rover_fits(g, x, y)) continue;
    g.MoverX(1) = x;
    g.MoverY(1) = y;
    KAO(g);
    return;
  }
}

void FMVEL2(Game& g, float& vx, float& vy) {
  for (;;) {
    while (!held(g, kLeft)) {
    }
    float x0, y0;
    read_pointer(g, x0, y0);
    while (held(g, kLeft)) {
    }
    float x1, y1;
    read_pointer(g, x1, y1);
    const float dx = x1 - x0, dy = y1 - y0;
    // This also keeps a click without movement, where d is 0, away from the division in
    // launch_velocity.
    if (std::sqrt(dx * dx + dy * dy) < 0.5f) continue;
    launch_velocity(dx, dy, vx, vy);
    return;
  }
}

}  // namespace topiary
