// Steering the rover with the pointer: setting it down with a left click and
// launching it with a left-button drag.
#pragma once

namespace topiary {

struct Game;

// Waits for the first press, then seeks a spot at least RoverRadius inside
// the walls and clear of every object still there (touching is allowed):
// a held left button is waited out and the position taken at its release;
// a rejected position is tried again at once, without a new click. On
// acceptance the rover is drawn there and `result` is 0; a right press
// (without the left) gives -1 and moves and draws nothing.
void FMVEL1(Game& g, float& result);
// The direction of a left-button drag, at length 200. Drags shorter than
// 0.5 are ignored and the next press is waited for.
void FMVEL2(Game& g, float& vx, float& vy);

// The two halves of those procedures that a player needs to plan with.
// Whether FMVEL1 accepts the rover at (x, y), in drawing coordinates.
bool rover_fits(const Game& g, float x, float y);
// The launch velocity FMVEL2 makes of a drag (dx, dy) of length at least 0.5.
void launch_velocity(float dx, float dy, float& vx, float& vy);

}  // namespace topiary
