// The two figures every garden drawing is made of: a one-pixel circle outline
// and a disc filled in its own colour, both with aspect 1.
#pragma once
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {

inline void circle_outline(Game& g, float x, float y, float r, float colour) {
  g.io.draw_ellipse(x, y, r, to_whole16(colour), 1, false);
}

inline void filled_disc(Game& g, float x, float y, float r, float colour) {
  g.io.draw_ellipse(x, y, r, to_whole16(colour), 1, true);
}

}  // namespace topiary
