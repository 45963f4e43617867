/*
 * Puts the game's state into its starting values at three levels: program, game and garden.
 * Start-up values come first, then start_game, then start_garden once for each garden.
 */
#include "shell/game_start.h"

#include <string>

#include "garden/load_layout.h"
#include "garden/walls.h"
#include "palette/palettes.h"
#include "machine/convert.h"
#include "machine/layer.h"
#include "state/state.h"
#include "state/tables.h"

namespace topiary {

void set_values_before_title(Game& g) {
  fill_colour_maps(g);
  set_rover_colour(g);
  fill_tree_and_note_tables(g);
  fill_menu_texts(g);
  set_pace_settings(g);
}

void set_values_after_title(Game& g) {
  set_play_settings(g);
  fill_snow_radius(g);
  set_object_bounce(g);
  DFWALL(g);
  set_wall_settings(g);
  set_field_count(g);
}

void set_startup_values(Game& g) {
  set_values_before_title(g);
  set_values_after_title(g);
  g.MenuChoice = 1;
}

void start_game(Game& g) {
  PALET2(g);
  g.MoverR(1) = g.RoverRadius;
  g.ObjectCount = g.ObjectTotal;
  g.FieldNo = 0;
  g.SideScore(1) = 0;
  g.SideScore(2) = 0;
  g.Side = 2;
  g.io.announce_result("");
}

void start_garden(Game& g) {
  // start_game leaves FieldNo at 0, so the first call makes it 1. The place, the palette and the
  // layout below all use the new number.
  g.FieldNo = g.FieldNo + 1;
  g.CoinsThisField = 0;
  g.io.set_place("in garden " + std::to_string(to_whole16(g.FieldNo)));
  if (g.FieldNo == 1) PALETS(g);
  if (g.FieldNo == 2) PALET2(g);
  // A garden numbered above 3 would keep the palette already set.
  if (g.FieldNo == 3) PALETM(g);
  load_layout(g, g.FieldNo);
}

}  // namespace topiary
