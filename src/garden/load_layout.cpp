#include "garden/load_layout.h"

#include "state/numbering.h"
#include "state/state.h"

namespace topiary {

void load_layout(Game& g, const float& field) {
  const float objects = g.ObjectCount;
  for (float k = 1; k <= objects; ++k) {
    g.ObjX(k) = g.LayoutX(field, k);
    g.ObjY(k) = g.LayoutY(field, k);
    g.ObjR(k) = g.LayoutR(field, k);
    g.ObjColour(k) = g.LayoutColour(field, k);
    g.ObjState(k) = 0;
  }
  // Ponds and snow are in play from the start; stones wait to be dug.
  for (float k = 1; k <= kLastPond; ++k) g.ObjState(k) = 2;
  for (float k = kFirstSnow; k <= kLastObject; ++k) g.ObjState(k) = 2;
}

}  // namespace topiary
