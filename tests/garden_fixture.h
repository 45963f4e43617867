// A game on a fresh headless layer with the start-up tables and settings.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>

#include "fixture.h"
#include "shell/game_start.h"
#include "state/state.h"
#include "state/tables.h"

namespace topiary::test {

struct GameOnHeadless {
  explicit GameOnHeadless(const HeadlessOptions& options = {}, int midi_devices = 0) : h(options, midi_devices), g(h.layer) {
    set_startup_values(g);
  }
  GameOnHeadless(const HeadlessOptions& options, SoundOut& sound) : h(options, sound), g(h.layer) { set_startup_values(g); }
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

// Success when the two screens' planes are the same; otherwise how many
// pixels differ and the first few, with both colours (0xRRGGBB).
inline testing::AssertionResult same_plane(const Screen& a, const Screen& b) {
  const auto diff = plane_difference(a, b);
  if (diff.empty()) return testing::AssertionSuccess();
  auto failure = testing::AssertionFailure();
  failure << diff.size() << " pixels differ, first";
  int shown = 0;
  for (const auto& [x, y] : diff) {
    if (shown++ == 8) break;
    const int row = Screen::kHeight - 1 - y;
    char colours[40];
    std::snprintf(colours, sizeof colours, "%06x vs %06x", a.plane_pixel(x, row), b.plane_pixel(x, row));
    failure << " (" << x << "," << y << "): " << colours << ";";
  }
  return failure;
}

}  // namespace topiary::test
