/*
 * Works out the collisions of one simulation step on the tables in Game. find_contacts must run
 * before choose_contact, since it clears the old flags and resets the limit that the choice
 * lowers. The choice leaves a kind, a figure and an index, which tell the caller whether
 * wall_bounce or object_bounce applies and to what.
 */
#include "garden/contacts.h"

#include <cmath>

#include "state/state.h"

namespace topiary {

// Gives the place where the figure's centre would be if it touched the object's rim from inside:
// radii 34 and 4 put it 30 from the object's centre. Coinciding centres would divide by zero;
// detect_contacts cannot pass them, as its approach test fails when dx and dy are both 0.
void KASOC(Game& g, const float& m, const float& j, float& px, float& py) {
  const float d = g.ObjR(j) - g.MoverR(m);
  const float dx = g.MoverX(m) - g.ObjX(j);
  const float dy = g.MoverY(m) - g.ObjY(j);
  const float s = std::sqrt(dx * dx + dy * dy);
  px = g.ObjX(j) + (dx / s) * d;
  py = g.ObjY(j) + (dy / s) * d;
}

void move_figure(Game& g, const float& i) {
  g.MoverX(i) = g.MoverX(i) + g.MoverVX(i) * g.TimeStep;
  g.MoverY(i) = g.MoverY(i) + g.MoverVY(i) * g.TimeStep;
}

// The squared measures are left as they were, so they mean something only where the flag is 1.
void clear_contacts(Game& g) {
  const float movers = g.MoverCount, objects = g.ObjectCount;
  for (float i = 1; i <= movers; ++i) {
    for (float j = 1; j <= 4; ++j) g.WallContact(i, j) = 0;
    for (float k = 1; k <= objects; ++k) g.ObjContact(i, k) = 0;
  }
}

void detect_contacts(Game& g) {
  const float movers = g.MoverCount, objects = g.ObjectCount;
  for (float i = 1; i <= movers; ++i) {
    // The figure does not move while its contacts are found: read it once.
    const float r = g.MoverR(i), x = g.MoverX(i), y = g.MoverY(i), vx = g.MoverVX(i), vy = g.MoverVY(i);
    // Only a figure moving towards a wall or an object's centre counts, so
    // one that has just bounced is not caught again while still overlapping.
    for (float j = 1; j <= 2; ++j) {
      // The distance is unsigned, so a centre that has already crossed the wall still counts while
      // it is within r.
      const float d = std::fabs(g.WallX1(j) - x);
      if (d < r && vx * g.WallSide(j) > 0) {
        g.WallContact(i, j) = 1;
        g.WallContactD2(i, j) = (r + d) * (r + d);
      }
    }
    for (float j = 3; j <= 4; ++j) {
      const float d = std::fabs(g.WallY1(j) - y);
      if (d < r && vy * g.WallSide(j) > 0) {
        g.WallContact(i, j) = 1;
        g.WallContactD2(i, j) = (r + d) * (r + d);
      }
    }
    for (float k = 1; k <= objects; ++k) {
      if (g.ObjState(k) < 0) continue;
      const float dx = g.ObjX(k) - x, dy = g.ObjY(k) - y;
      const float s = r + g.ObjR(k);
      // Both tests are strict: discs that just touch, or a figure moving exactly sideways, make no
      // contact.
      if (!(dx * dx + dy * dy < s * s && vx * dx + vy * dy > 0)) continue;
      g.ObjContact(i, k) = 1;
      if (g.ObjR(k) > r) {
        // Ranked by how deep the figure has run into the larger object.
        KASOC(g, i, k, g.ContactX, g.ContactY);
        const float cx = g.ContactX - x, cy = g.ContactY - y;
        // With radii 34 and 5 and centres 36 apart, the point lies 29 from the object's centre, so
        // the measure is 7 squared, 49.
        g.ObjContactD2(i, k) = cx * cx + cy * cy;
      } else {
        g.ObjContactD2(i, k) = dx * dx + dy * dy;
      }
    }
  }
}

void find_contacts(Game& g) {
  clear_contacts(g);
  detect_contacts(g);
  g.NearestD2 = 2000;
}

void choose_contact(Game& g) {
  const float movers = g.MoverCount, walls = g.WallCount, objects = g.ObjectCount;
  // NearestD2 carries over from figure to figure, so one contact at most is chosen for the whole
  // step.
  for (float i = 1; i <= movers; ++i) {
    // Strictly smaller: on equal measures the earlier contact stays chosen.
    for (float j = 1; j <= walls; ++j) {
      if (g.WallContact(i, j) == 1 && g.WallContactD2(i, j) < g.NearestD2) {
        g.HitKind = 1;
        g.HitMover = i;
        g.HitIndex = j;
        g.NearestD2 = g.WallContactD2(i, j);
      }
    }
    for (float k = 1; k <= objects; ++k) {
      if (g.ObjContact(i, k) == 1 && g.ObjContactD2(i, k) < g.NearestD2) {
        g.HitKind = 2;
        g.HitMover = i;
        g.HitIndex = k;
        g.NearestD2 = g.ObjContactD2(i, k);
      }
    }
  }
}

void wall_bounce(Game& g, const float& i, const float& j) {
  if (j > 2) g.MoverVY(i) = -g.MoverVY(i) * g.WallBounce(j);
  if (j < 3) g.MoverVX(i) = -g.MoverVX(i) * g.WallBounce(j);
}

void object_bounce(Game& g, const float& i, const float& k) {
  g.BounceDX = g.ObjX(k) - g.MoverX(i);
  g.BounceDY = g.ObjY(k) - g.MoverY(i);
  g.BounceDist = std::sqrt(g.BounceDX * g.BounceDX + g.BounceDY * g.BounceDY);
  NBPCNV(g, i, k, g.BounceDX, g.BounceDY, g.BounceDist);
}

// The normal points from the figure to the object, so an approaching figure has a positive vn.
// With vn = 4 and factors 0.8 and 0.6 it leaves at -2.8. Both tangential parts are computed before
// the velocity is overwritten, because each needs the old values.
void NBPCNV(Game& g, const float& i, const float& k, const float& dx, const float& dy, const float& d) {
  const float nx = dx / d, ny = dy / d;
  const float e = (g.MoverBounce(i) + g.ObjBounce(k)) / 2;
  const float vn = g.MoverVX(i) * nx + g.MoverVY(i) * ny;
  const float tx = g.MoverVX(i) - vn * nx, ty = g.MoverVY(i) - vn * ny;
  g.MoverVX(i) = (-vn * e) * nx + tx;
  g.MoverVY(i) = (-vn * e) * ny + ty;
}

}  // namespace topiary
