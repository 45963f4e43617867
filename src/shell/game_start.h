// The start-up values, and the starts of a game and of a garden: the steps
// every caller (the program, the garden tool, tests, benchmarks) shares.
#pragma once

namespace topiary {

struct Game;

// Every start-up table and setting in start-up order, with DFWALL in its
// place before the wall settings and MenuChoice = 1 at the end: the state as
// start-up leaves it just before its SETFD (screen, title and MIDI apart).
void set_startup_values(Game& g);

// Game start: PALET2, the rover's radius, all objects in play, no garden
// yet, no coins, and Side 2 so that side A shoots first.
void start_game(Game& g);

// Garden start: the next garden, no coins found in it, its palette, and its
// stored layout copied into the object tables.
void start_garden(Game& g);

}  // namespace topiary
