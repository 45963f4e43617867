// What the network hosts read of the game: whose turn it is, where a shot
// starts, and a hash of the game and its screen to find copies out of step.
#pragma once
#include <cstdint>

namespace topiary {

struct Game;
class Screen;

namespace net {

// Side B is the guest's; before the first garden (the menus) no one's but
// the host's.
bool guests_turn(const Game& g);
// Changes at each shot's start (the side changes), the same on every copy.
uint32_t shot_key(const Game& g);
// The game's state of play and the screen image, hashed (FNV-1a, 64 bits).
uint64_t hash_game(const Game& g, const Screen& screen);

}  // namespace net
}  // namespace topiary
