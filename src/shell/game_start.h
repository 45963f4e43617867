// The start-up values, and the starts of a game and of a garden: the steps
// every caller (the program, the garden tool, tests, benchmarks) shares.
#pragma once

namespace topiary {

struct Game;

// The start-up's tables and settings come in two halves around the title
// screen, which needs the first: the colour maps, the rover's colour, the
// tree and note tables, the menu texts and the pace settings.
void set_values_before_title(Game& g);
// The second half: the play settings, the snow radii, the bounce factors,
// DFWALL, the wall settings and the number of gardens.
void set_values_after_title(Game& g);

// Both halves and MenuChoice = 1: the state start-up leaves for the main
// menu, without the title, the layouts (SETFD) or MOPEN. What callers that
// skip the title (tools, tests, benchmarks) start from.
void set_startup_values(Game& g);

// Game start: PALET2, the rover's radius, all objects in play, no garden
// yet, no coins, and Side 2 so that side A shoots first.
void start_game(Game& g);

// Garden start: the next garden, no coins found in it, its palette, and its
// stored layout copied into the object tables.
void start_garden(Game& g);

}  // namespace topiary
