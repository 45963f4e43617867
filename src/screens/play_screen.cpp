#include "screens/play_screen.h"

#include <string>

#include "garden/objects.h"
#include "machine/codepage.h"
#include "machine/layer.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {

void FRESH1(Game& g) {
  Layer& io = g.io;
  // Larger than the plane on purpose; the rest is clipped.
  io.fill_box(0, 0, 800, 480, to_whole16(g.BackColour(1)));
  // The wall band, FieldBottom wide on every side of the garden.
  io.fill_box(g.FieldLeft - g.FieldBottom, 0, g.FieldLeft + g.FieldWidth + g.FieldBottom,
              2 * g.FieldBottom + g.FieldHeight, 2);
  io.fill_box(g.FieldLeft, g.FieldBottom, g.FieldLeft + g.FieldWidth, g.FieldBottom + g.FieldHeight, 0);
  // In number order: where objects overlap, the later one covers the earlier.
  const float objects = g.ObjectCount;
  for (float i = 1; i <= objects; ++i) STONE(g, i);
}

void SCORE(Game& g) {
  static const std::string garden = to_cp932("Garden");
  static const std::string score = to_cp932("Score");
  static const std::string side_a = to_cp932(" A ");
  static const std::string side_b = to_cp932(" B ");
  static const std::string number = to_cp932("## ");
  static const std::string count = to_cp932("##");
  static const std::string coins = to_cp932(" Coin＝# ");  // full-width equals sign
  Layer& io = g.io;

  LOCATE1(g, 5, 1);
  io.print_text(garden, Ending::new_line);
  const float fields = g.FieldCount;
  for (float i = 1; i <= fields; ++i) {
    LOCATE1(g, 5 + i, 2);
    io.print_formatted(number, {i});
  }
  LOCATE1(g, 6, 70);
  io.print_text(score, Ending::new_line);
  LOCATE1(g, 7, 75);
  io.print_formatted(count, {g.SideScore(1)});
  LOCATE1(g, 8, 75);
  io.print_formatted(count, {g.SideScore(2)});
  LOCATE1(g, 7, 72);
  io.print_text(side_a, Ending::new_line);
  LOCATE1(g, 8, 72);
  io.print_text(side_b, Ending::new_line);
  // The garden being played again, reversed, and the coin setting.
  io.set_text_colour(15);
  LOCATE1(g, 5 + g.FieldNo, 2);
  io.print_formatted(number, {g.FieldNo});
  LOCATE1(g, 4, 71);
  io.print_formatted(coins, {g.CoinNumber});
  io.set_text_colour(7);
}

}  // namespace topiary
