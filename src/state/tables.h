// The start-up values of the shared tables and settings, one function per
// step of the start-up sequence, so that the sequence can call them in its
// own order between its other steps.
#pragma once

namespace topiary {

struct Game;

void fill_colour_maps(Game& g);           // ColourMap16, ColourMap8
void set_rover_colour(Game& g);           // MoverColour(1)
void fill_tree_and_note_tables(Game& g);  // TreeColour, TreeRadius, NoteTable
void fill_menu_texts(Game& g);            // MenuText(1..6)
void set_pace_settings(Game& g);          // speed, time step, delays, TitleColour
void set_play_settings(Game& g);          // coins, time limit, rover, MoverBounce
void fill_snow_radius(Game& g);           // SnowRadius
void set_object_bounce(Game& g);          // ObjBounce(1..100)
void set_wall_settings(Game& g);          // WallBounce, BackColour; after DFWALL
void set_field_count(Game& g);            // FieldCount

}  // namespace topiary
