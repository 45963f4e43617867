// Where a player puts the rover and which way it drags: a free spot with a
// clear run to a coin stone still hidden, and the end of the drag. Shared by
// the self-playing test backend and the fuzzer's structured input.
#pragma once
#include <cmath>

#include "state/numbering.h"
#include "state/state.h"

namespace topiary::test {

struct Aim {
  int x = 0, y = 0;   // where the rover goes down, graphics y up
  float target = 0;   // the coin stone aimed at, 0 for none
  int drag_x = 0, drag_y = 0;  // the end of the launch drag, graphics y up
};

// Room for the rover at (x, y): inside the walls and off every object in play.
inline bool free_spot(const Game& g, float x, float y, float margin = 1) {
  const float r = g.RoverRadius + margin;
  if (x < g.WallX1(1) + r || x > g.WallX2(2) - r || y < g.WallY1(1) + r || y > g.WallY2(2) - r) return false;
  for (float i = 1; i <= g.ObjectCount; ++i) {
    if (g.ObjState(i) < 0) continue;
    const float s = g.ObjR(i) + r;
    if ((g.ObjX(i) - x) * (g.ObjX(i) - x) + (g.ObjY(i) - y) * (g.ObjY(i) - y) < s * s) return false;
  }
  return true;
}

// No object but `target` within reach of the rover on its way from (x, y)
// to the target's centre.
inline bool clear_run(const Game& g, float x, float y, float target, float margin = 1) {
  const float tx = g.ObjX(target), ty = g.ObjY(target);
  const float lx = tx - x, ly = ty - y, len2 = lx * lx + ly * ly;
  for (float i = 1; i <= g.ObjectCount; ++i) {
    if (i == target || g.ObjState(i) < 0) continue;
    float u = ((g.ObjX(i) - x) * lx + (g.ObjY(i) - y) * ly) / len2;
    u = std::fmax(0, std::fmin(1, u));
    const float px = x + u * lx - g.ObjX(i), py = y + u * ly - g.ObjY(i);
    const float s = g.ObjR(i) + g.RoverRadius + margin;
    if (px * px + py * py < s * s) return false;
  }
  return true;
}

// A spot with a clear run to a hidden coin stone, and the drag towards it;
// if no run is clear, any free spot and the drag towards the first hidden
// coin stone (to the right when none is left). `variant` turns
// the search: which coin stone is tried first and from which angle, so that
// different variants give different shots of the same garden.
inline Aim choose_aim(const Game& g, unsigned variant = 0) {
  Aim a;
  float fallback = 0;
  const int coins = static_cast<int>(g.CoinNumber);
  for (int n = 0; n < coins && a.target == 0; ++n) {
    const float k = kFirstStone + static_cast<float>((n + static_cast<int>(variant / 36)) % coins);
    if (g.ObjState(k) != 0) continue;
    if (fallback == 0) fallback = k;
    for (float dist : {24.0f, 32.0f, 45.0f, 60.0f, 80.0f, 110.0f, 150.0f}) {
      for (int step = 0; step < 36; ++step) {
        const int angle = (step + static_cast<int>(variant % 36)) % 36;
        const float th = static_cast<float>(angle) * 0.17453293f;
        const int x = static_cast<int>(std::lround(g.ObjX(k) + dist * std::cos(th)));
        const int y = static_cast<int>(std::lround(g.ObjY(k) + dist * std::sin(th)));
        if (free_spot(g, static_cast<float>(x), static_cast<float>(y)) &&
            clear_run(g, static_cast<float>(x), static_cast<float>(y), k)) {
          a.x = x, a.y = y, a.target = k;
          break;
        }
      }
      if (a.target != 0) break;
    }
  }
  if (a.target == 0) {
    a.target = fallback;
    bool found = false;
    for (int y = 30; y < 400 && !found; y += 7)
      for (int x = 95; x < 525 && !found; x += 7)
        if (free_spot(g, static_cast<float>(x), static_cast<float>(y))) a.x = x, a.y = y, found = true;
  }
  // The drag starts after the launch pause; its direction is all that counts.
  float dx = 1, dy = 0;
  if (a.target > 0) {
    dx = g.ObjX(a.target) - static_cast<float>(a.x);
    dy = g.ObjY(a.target) - static_cast<float>(a.y);
  }
  const float len = std::sqrt(dx * dx + dy * dy);
  a.drag_x = 320 + static_cast<int>(std::lround(150 * dx / len));
  a.drag_y = 216 + static_cast<int>(std::lround(150 * dy / len));
  return a;
}

}  // namespace topiary::test
