// The shell's small procedures that every part of the game calls.
#pragma once
#include <cstdint>

namespace topiary {

struct Game;

// Spins on the millisecond clock until more than `ms` have passed.
void WAIT1(Game& g, const int32_t& ms);
// Text cursor to row `row` (from 0) and column `column` (from 1).
void LOCATE1(Game& g, const float& row, const float& column);
// "* Push any key *", then waits for a key typed after the prompt.
void ANYKEY(Game& g);

}  // namespace topiary
