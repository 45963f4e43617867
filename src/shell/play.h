// Playing one game: gardens 1..FieldCount, shot after shot, sides A and B
// taking turns, until every garden's coins are found.
#pragma once

namespace topiary {

struct Game;

// One game from game start. Returns after the end-of-game key prompt, or at
// once when the player abandons the game with the right button while
// placing the rover; nothing of an abandoned game is kept.
void play_game(Game& g);

// The pieces of a game, in the order play_game uses them.

// Shot start: the other side's turn, the figures at rest, the text cleared,
// the garden and panel repainted, the side's letter reversed, "Time ####".
void start_shot(Game& g);
// The steps of one shot while ShotClock <= TimeLimit, ShotClock advancing
// by TimeStep in single precision. `garden_complete` comes back true when
// the shot found the garden's last coin, which ends it at once.
void run_steps(Game& g, bool& garden_complete);
// One simulation step: the time print, the move, the contacts, the step's
// wait, the choice of one contact and the response to it.
void simulation_step(Game& g, bool& garden_complete);
// The same step in two halves around its WAIT1(StepDelayMs): up to the
// contact detection (with NearestD2 set for the choice), and from the
// choice on.
void step_before_wait(Game& g);
void step_after_wait(Game& g, bool& garden_complete);

}  // namespace topiary
