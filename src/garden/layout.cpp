#include "garden/layout.h"

#include <cmath>
#include <string>

#include "machine/codepage.h"
#include "machine/layer.h"
#include "machine/trig.h"
#include "state/helpers.h"
#include "state/numbering.h"
#include "state/state.h"

namespace topiary {
namespace {

// lo + |hi - lo| x random, in single precision.
float uniform(Game& g, float lo, float hi) { return lo + std::fabs(hi - lo) * g.io.next_random(); }

// True when a disc at (x, y) keeps at least `gap` between its rim (radius r)
// and every work-list object 1..last. A squared distance equal to the bound
// is accepted: only a strictly larger bound rejects.
bool clear_of_work_list(Game& g, float x, float y, float r, float gap, float last) {
  for (float j = 1; j <= last; ++j) {
    const float d = r + g.MoverR(j) + gap;
    const float dx = g.MoverX(j) - x, dy = g.MoverY(j) - y;
    if (d * d > dx * dx + dy * dy) return false;
  }
  return true;
}

}  // namespace

void SETFD(Game& g, const float& gardens, float& objectCount) {
  static const std::string message = to_cp932(" Lay out Gardens ");
  g.io.set_text_colour(15);
  LOCATE1(g, 15, 31);
  g.io.print_text(message, Ending::new_line);
  WAIT1(g, 1000);
  g.io.set_text_colour(7);
  // The seconds are stirred into the running seed, not put in its place:
  // two layouts made in the same second still differ.
  g.io.stir_random(static_cast<uint32_t>(to_whole32(text_to_number(right_text(g.io.time_text(), 2)))));
  lay_out_gardens(g, gardens, objectCount);
}

void lay_out_gardens(Game& g, const float& gardens, float& objectCount) {
  g.ZoneRadius(1) = 100;
  const float pond_spacing = 34, pond_discs = 5;
  const float last_garden = gardens;
  for (float garden = 1; garden <= last_garden; ++garden) {
    DZONE(g, 1);
    PZONE(g, 1, 1, pond_spacing, pond_discs);
    for (float i = 1; i <= kLastPond; ++i) {
      g.MoverX(i) = g.ZoneItemX(i);
      g.MoverY(i) = g.ZoneItemY(i);
      g.MoverR(i) = 34;
      g.WorkColour(i) = 13;
    }
    objectCount = kLastPond;
    DTREE(g, kLastPond, kLastStone - kLastPond);
    objectCount = kLastStone;
    g.SnowCount = kLastObject - kLastStone;
    SNOW(g, objectCount, g.SnowCount);
    objectCount = kLastObject;
    const float objects = objectCount;
    for (float i = 1; i <= objects; ++i) {
      g.LayoutX(garden, i) = g.MoverX(i);
      g.LayoutY(garden, i) = g.MoverY(i);
      g.LayoutR(garden, i) = g.MoverR(i);
      g.LayoutColour(garden, i) = g.WorkColour(i);
    }
  }
}

void DZONE(Game& g, const float& zones) {
  const float last = zones;
  for (float z = 1; z <= last; ++z) {
    const float r = g.ZoneRadius(z);
    g.ZoneX(z) = uniform(g, g.FieldLeft + r + 1, g.FieldLeft + g.FieldWidth - r - 1);
    g.ZoneY(z) = uniform(g, g.FieldBottom + r + 1, g.FieldBottom + g.FieldHeight - r - 1);
  }
}

void PZONE(Game& g, const float& rule, const float& zone, const float& spacing, const float& count) {
  float m = 0;  // least squared distance between two items
  if (rule == 1) m = spacing * spacing;
  const float last = count;
  for (float i = 1; i <= last; ++i) {
    float x, y;
    for (bool clear = false; !clear;) {
      // Uniform in distance from the centre, not in area: items crowd inward.
      const float rho = (g.ZoneRadius(zone) - spacing) * g.io.next_random();
      const float theta = 2 * 3.14159f * g.io.next_random();
      x = g.ZoneX(zone) + rho * cos_single(theta);
      y = g.ZoneY(zone) + rho * sin_single(theta);
      clear = true;
      for (float j = 1; j <= i - 1 && clear; ++j) {
        const float dx = g.ZoneItemX(j) - x, dy = g.ZoneItemY(j) - y;
        if (m > dx * dx + dy * dy) clear = false;
      }
    }
    g.ZoneItemX(i) = x;
    g.ZoneItemY(i) = y;
  }
}

void DTREE(Game& g, const float& first, const float& count) {
  const float from = first + 1, last = first + count;
  for (float i = from; i <= last; ++i) {
    const float r = 10, colour = 14;
    float x, y;
    do {
      x = uniform(g, g.FieldLeft + r + 1, g.FieldLeft + g.FieldWidth - r - 1);
      y = uniform(g, g.FieldBottom + r + 1, g.FieldBottom + g.FieldHeight - r - 1);
    } while (!clear_of_work_list(g, x, y, r, 2 * g.RoverRadius, i - 1));
    g.MoverX(i) = x;
    g.MoverY(i) = y;
    g.MoverR(i) = r;
    g.WorkColour(i) = colour;
  }
}

void SNOW(Game& g, const float& first, const float& count) {
  const float base = first, from = first + 1, last = first + count;
  for (float i = from; i <= last; ++i) {
    const float r = g.SnowRadius(i - base);
    float x, y;
    do {
      x = uniform(g, g.FieldLeft + r + 1, g.FieldLeft + g.FieldWidth - r - 1);
      y = uniform(g, g.FieldBottom + r + 1, g.FieldBottom + g.FieldHeight - r - 1);
    } while (!clear_of_work_list(g, x, y, r, 0, i - 1));
    g.MoverX(i) = x;
    g.MoverY(i) = y;
    g.MoverR(i) = r;
    g.WorkColour(i) = 13;
  }
}

}  // namespace topiary
