/*
 * Draws the title emblem and animates it. One helper draws the body and both spots, and the three
 * public styles differ only in the fills, colours and spot size they pass to it. The zoom and the
 * ring are loops of drawing and waiting, with the delays read from the game's pace settings.
 */
#include "screens/title.h"

#include <cmath>

#include "palette/palettes.h"
#include "machine/layer.h"
#include "machine/trig.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {
namespace {

enum class Fill { outline, filled };

void emblem(Game& g, const float& c, const float& x, const float& y, const float& r, Fill body, const float& spot_c,
            Fill spots, const float& s) {
  Layer& io = g.io;
  // For r = 70 the spots sit 42 left of the centre and about 12.7 above and below it.
  const float spot_x = x - 0.6f * r;
  const float spot_dy = r / 5.5f;
  io.draw_ellipse(x, y, r, to_whole16(c), 0.5f, body == Fill::filled);
  io.draw_ellipse(spot_x, y - spot_dy, s, to_whole16(spot_c), 0.5f, spots == Fill::filled);
  io.draw_ellipse(spot_x, y + spot_dy, s, to_whole16(spot_c), 0.5f, spots == Fill::filled);
}

}  // namespace

void MOSX(Game& g, const float& c, const float& x, const float& y, const float& r) {
  // The spots are drawn after the body in colour 0, so they show as holes in it; at r = 20 their
  // size is 4.
  emblem(g, c, x, y, r, Fill::filled, 0, Fill::filled, r / 4 - 1);
}

void MOSX1(Game& g, const float& c, const float& x, const float& y, const float& r) {
  emblem(g, c, x, y, r, Fill::outline, c, Fill::outline, r / 4);
}

void MOSX2(Game& g, const float& c, const float& x, const float& y, const float& r) {
  emblem(g, c, x, y, r, Fill::outline, c, Fill::filled, r / 4);
}

void FZMMS(Game& g, const float& c, const std::string& text) {
  const float x = 300, y = 203, black = 0;
  for (float i = 1; i <= 8; ++i) {
    // The sizes run 14, 22, 30 and so on up to 70 at i = 8, which is the size of the emblem that
    // stays.
    const float r = 8 * (i - 1) + 14;
    MOSX1(g, c, x, y, r);
    WAIT1(g, g.TitleDelayMs);
    // Redrawn in colour 0 on the black screen, the frame is gone without a trace.
    MOSX1(g, black, x, y, r);
  }
  const float last = 70;
  MOSX2(g, c, x, y, last);
  g.io.set_cursor(36, 12);
  g.io.print_text(text, Ending::new_line);
  const int32_t pause = 500;
  WAIT1(g, pause);
}

void DEMOS(Game& g) {
  const float pi = 3.14159f;
  const float ring = 110, size = 20;
  for (float k = 1; k <= 3; ++k) {
    for (float j = 0; j <= 44; ++j) {
      const float a = j * -8 * pi / 180;  // -8 degrees a step, one full turn
      const float x = ring * cos_single(a) + 300;
      const float y = ring * sin_single(a) + 203;
      // The colours cycle through 1 to 7: j = 6 gives 7, j = 7 gives 1 again.
      const float n = static_cast<float>(int_mod(j, 7) + 1);
      MOSX(g, g.ColourMap16(n), x, y, size);
      WAIT1(g, g.DemoDelayMs);
    }
    // Acts on the next pass only: what is on the screen keeps its colours.
    PALET1(g, k);
  }
  PALET0(g);
}

}  // namespace topiary
