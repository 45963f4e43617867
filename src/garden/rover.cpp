#include "garden/rover.h"

#include "garden/circles.h"
#include "state/state.h"

namespace topiary {

void KAO(Game& g) {
  // Laying out gardens reuses the figure tables, so the radius is set anew.
  g.MoverR(1) = g.RoverRadius;
  circle_outline(g, g.MoverX(1), g.MoverY(1), g.MoverR(1) - 1, g.MoverColour(1));
}

void DKAO(Game& g) { circle_outline(g, g.MoverX(1), g.MoverY(1), g.MoverR(1) - 1, 0); }

}  // namespace topiary
