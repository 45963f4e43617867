// A game on a fresh headless layer with the start-up tables and settings.
#pragma once
#include <set>
#include <utility>

#include "fixture.h"
#include "shell/game_start.h"
#include "state/state.h"
#include "state/tables.h"

namespace topiary::test {

struct GameOnHeadless {
  explicit GameOnHeadless(const HeadlessOptions& options = {}) : h(options), g(h.layer) { set_startup_values(g); }
  Headless h;
  Game g;
};

// Graphics points (y up) whose plane pixel differs between two screens.
inline std::set<std::pair<int, int>> plane_difference(const Screen& a, const Screen& b) {
  std::set<std::pair<int, int>> out;
  for (int row = 0; row < Screen::kHeight; ++row)
    for (int x = 0; x < Screen::kWidth; ++x)
      if (a.plane_pixel(x, row) != b.plane_pixel(x, row)) out.insert({x, Screen::kHeight - 1 - row});
  return out;
}

}  // namespace topiary::test
