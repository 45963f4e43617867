/*
 * Writes the start-up values into the tables and settings of a Game. The steps feed each other
 * through that Game: the title colour is looked up in the 16-colour map, and the object and wall
 * bounce factors copy UnitBounce. A step run before its source is filled raises no error and just
 * copies zeros.
 */
#include "state/tables.h"

#include <string>

#include "machine/codepage.h"
#include "state/state.h"

namespace topiary {

void fill_colour_maps(Game& g) {
  static const float map16[16] = {0, 3, 9, 11, 5, 7, 13, 15, 1, 2, 8, 10, 4, 6, 12, 14};
  static const float map8[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (float i = 0; i <= 15; ++i) g.ColourMap16(i) = map16[to_whole16(i)];
  for (float i = 0; i <= 7; ++i) g.ColourMap8(i) = map8[to_whole16(i)];
}

void set_rover_colour(Game& g) { g.MoverColour(1) = 15; }

void fill_tree_and_note_tables(Game& g) {
  static const float tree_colour[50] = {4, 5, 6, 7, 8, 9, 10, 11, 4, 4, 5, 6, 7, 8, 9, 10, 11,
                                        4, 4, 5, 6, 7, 8, 9, 10, 11, 4, 4, 5, 6, 7, 8, 9, 10,
                                        11, 4, 4, 5, 6, 7, 8, 9, 10, 11, 4, 4, 5, 6, 7, 8};
  for (float k = 1; k <= 50; ++k) {
    g.TreeColour(k) = tree_colour[to_whole16(k - 1)];
    // Trees 1-2 get 24, 3-8 get 20, 9-20 get 16 and 21-50 get 10.
    g.TreeRadius(k) = k <= 2 ? 24 : k <= 8 ? 20 : k <= 20 ? 16 : 10;
  }
  // A C major scale, C to the C above, for objects 1..8, 9..16, ...
  static const float scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
  // Object 8 takes the upper C (12), and object 9 wraps to index 0, the lower C.
  for (float k = 1; k <= 100; ++k) g.NoteTable(k) = scale[int_mod(k - 1, 8)];
}

void fill_menu_texts(Game& g) {
  static const char* const texts[6] = {
      " A  スタート      :  Start 1-Game      ",
      " B  金 貨 数      :  Gold Coin Number  ",
      " C  制 限 時 間   :  Time Limit        ",
      " D  レイアウト変更:  Change Layout     ",
      " H  アニメスピード:  Animation Speed   ",
      " I  終  了        :  End               ",
  };
  // The web page's menu check searches a screen row for the whole of item 1, padding included.
  for (float i = 1; i <= 6; ++i) g.MenuText(i) = to_cp932(texts[to_whole16(i - 1)]);
}

void set_pace_settings(Game& g) {
  g.SpeedChoice = 2;
  g.TimeStep = 0.06f;
  g.StepDelayMs = 5;
  g.TitleDelayMs = 15;
  g.DemoDelayMs = 5;
  g.TitleColour = g.ColourMap16(7);
}

void set_play_settings(Game& g) {
  g.CoinChoice = 3;
  g.CoinNumber = 3;
  g.ObjectTotal = 100;
  g.TimeChoice = 1;
  g.TimeLimit = 100;
  g.UnitBounce = 1;
  g.MoverCount = 1;
  g.RoverRadius = 10;
  // Reads MoverCount and UnitBounce, so both must be set above.
  for (float i = 1; i <= g.MoverCount; ++i) g.MoverBounce(i) = g.UnitBounce;
}

void fill_snow_radius(Game& g) {
  for (float k = 1; k <= 100; ++k) g.SnowRadius(k) = k <= 20 ? 14 : 10;
}

void set_object_bounce(Game& g) {
  for (float k = 1; k <= 100; ++k) g.ObjBounce(k) = g.UnitBounce;
}

void set_wall_settings(Game& g) {
  // With WallCount still 0 the loop writes nothing, leaving even the backdrop in BackColour(1)
  // unset; above 20, the table index throws.
  const float walls = g.WallCount;
  for (float j = 1; j <= walls; ++j) {
    g.WallBounce(j) = g.UnitBounce;
    g.BackColour(j) = 1;
  }
}

// Gardens count from 1 and LayoutX has rows 0 to 4, so at most 4 fit.
void set_field_count(Game& g) { g.FieldCount = 3; }

}  // namespace topiary
