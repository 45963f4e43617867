/*
 * Reads turn, shot and state from a game without changing it. The hash feeds chosen numbers, then
 * the composed picture, through one running value, so their order is part of the result.
 */
#include "net/game_view.h"

#include <cstring>
#include <vector>

#include "machine/screen.h"
#include "state/state.h"

namespace topiary::net {

namespace {

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  void number(float v) {
    uint32_t bits = 0;
    // The bit pattern is hashed, so 0.0f and -0.0f differ here though they compare equal.
    std::memcpy(&bits, &v, sizeof bits);
    bytes(&bits, sizeof bits);
  }
  template <class T>
  void table(const T& t) {
    for (const float v : t.element) number(v);
  }
};

}  // namespace

bool guests_turn(const Game& g) { return g.FieldNo >= 1 && g.Side == 2; }

uint32_t shot_key(const Game& g) {
  if (g.FieldNo < 1) return 0;
  // Garden 3, side 2 gives 3 * 4 + 2 = 14; garden 1 starts at 4, clear of the 0 for menus.
  return static_cast<uint32_t>(g.FieldNo) * 4 + static_cast<uint32_t>(g.Side);
}

uint64_t hash_game(const Game& g, const Screen& screen) {
  Fnv f;
  for (const float v : {g.FieldNo, g.Side, g.SideScore(1), g.SideScore(2), g.CoinsThisField, g.ObjectCount, g.SnowCount,
                        g.ShotClock, g.CoinNumber, g.TimeLimit, g.StepDelayMs * 1.0f})
    f.number(v);
  f.table(g.ObjX);
  f.table(g.ObjY);
  f.table(g.ObjR);
  f.table(g.ObjColour);
  f.table(g.ObjState);
  f.table(g.MoverX);
  f.table(g.MoverY);
  f.table(g.MoverVX);
  f.table(g.MoverVY);
  f.table(g.MoverActive);
  std::vector<Rgb> image(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  // Text is included, and 640 * 432 pixels make about 1.1 MB to hash per call.
  screen.compose(image.data());
  f.bytes(image.data(), image.size() * sizeof(Rgb));
  return f.h;
}

}  // namespace topiary::net
