// The computer player: its plans are the game's own shots, it never knows
// which stones hide the coins, it is the same every time, and it plays whole
// games through the pointer as a person does, which a journal replays
// without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "computer/planner.h"
#include "computer/player.h"
#include "garden/layout.h"
#include "garden/load_layout.h"
#include "garden_fixture.h"
#include "inspect/state_dump.h"
#include "platform/headless/midi.h"
#include "platform/journal/player.h"
#include "platform/journal/reader.h"
#include "platform/journal/recorder.h"
#include "platform/journal/replayer.h"
#include "platform/journal/writer.h"
#include "screens/steering.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "shell/program.h"
#include "state/numbering.h"

namespace topiary::test {
namespace {

using computer::Level;
using computer::Plan;
using computer::Planner;
using computer::Shot;
using computer::View;

constexpr Level kLevels[] = {Level::easy, Level::normal, Level::hard};

// Gardens laid out from a seed of their own, garden `field` of them loaded.
struct SeededGarden : GameOnHeadless {
  explicit SeededGarden(uint32_t seed, float coins = 5, float field = 1) {
    g.CoinNumber = coins;
    g.io.stir_random(seed);
    lay_out_gardens(g, g.FieldCount, g.ObjectCount);
    start_game(g);
    g.FieldNo = field - 1;
    start_garden(g);
    g.Side = 1;
  }
  // The stones' places in the order of their numbers.
  std::vector<std::pair<float, float>> stones() const {
    std::vector<std::pair<float, float>> out;
    for (float k = kFirstStone; k <= kLastStone; ++k) out.emplace_back(g.ObjX(k), g.ObjY(k));
    return out;
  }
  // The stones at these two numbers change places (and so whether they hide a coin).
  void swap_stones(float a, float b) {
    std::swap(g.ObjX(a), g.ObjX(b));
    std::swap(g.ObjY(a), g.ObjY(b));
    std::swap(g.ObjState(a), g.ObjState(b));
  }
  // The shot as the game plays it: placed, launched, rolled by run_steps.
  bool shoot(const Shot& s) {
    EXPECT_TRUE(rover_fits(g, static_cast<float>(s.x), static_cast<float>(s.y)));
    g.MoverX(1) = static_cast<float>(s.x);
    g.MoverY(1) = static_cast<float>(s.y);
    launch_velocity(static_cast<float>(s.dx), static_cast<float>(s.dy), g.LaunchVX, g.LaunchVY);
    g.MoverVX(1) = g.LaunchVX / 10;
    g.MoverVY(1) = g.LaunchVY / 10;
    g.MoverActive(1) = 1;
    bool complete = false;
    run_steps(g, complete);
    return complete;
  }
};

std::set<std::pair<float, float>> dug_places(const Game& g) {
  std::set<std::pair<float, float>> out;
  for (float k = kFirstStone; k <= kLastStone; ++k)
    if (g.ObjState(k) == 1) out.insert({g.ObjX(k), g.ObjY(k)});
  return out;
}

// The copy rolls the rover exactly as the game does: the same stones dug,
// the same snow melted, the rover at the same place to the last bit, for
// every level's plans and for random shots, over several gardens.
TEST(ComputerPlanner, ItsShotsRollInTheCopyExactlyAsInTheGame) {
  Planner planner;
  int shots = 0, digs = 0;
  for (uint32_t seed : {1u, 2u, 3u, 40u}) {
    // No coins, so that no shot ends early and every step is compared.
    SeededGarden game(seed, 0);
    for (int n = 0; n < 6; ++n) {
      const View view = View::of(game.g);
      const Shot s = n % 2 ? planner.random_shot(view, seed * 10 + static_cast<uint64_t>(n))
                           : planner.plan(view, kLevels[n / 2 % 3], seed).shot;
      const computer::Outcome predicted = planner.play(view, s);
      std::set<std::pair<float, float>> before = dug_places(game.g);
      game.shoot(s);
      std::set<std::pair<float, float>> now = dug_places(game.g), expected = before;
      for (int d : predicted.dug) expected.insert({view.stones[static_cast<size_t>(d)].x, view.stones[static_cast<size_t>(d)].y});
      EXPECT_EQ(now, expected) << "seed " << seed << " shot " << n;
      EXPECT_EQ(game.g.MoverX(1), predicted.end_x) << "seed " << seed << " shot " << n;
      EXPECT_EQ(game.g.MoverY(1), predicted.end_y) << "seed " << seed << " shot " << n;
      const View after = View::of(game.g);
      ASSERT_EQ(predicted.snow.size(), after.snow.size());
      for (size_t i = 0; i < after.snow.size(); ++i) {
        EXPECT_EQ(after.snow[i].r, predicted.snow[i].r) << "snow " << i;
        EXPECT_EQ(after.snow[i].state, predicted.snow[i].state) << "snow " << i;
      }
      ++shots;
      digs += static_cast<int>(predicted.dug.size());
    }
  }
  EXPECT_EQ(shots, 24);
  EXPECT_GT(digs, 10) << "the shots compared should dig stones, or little is compared";
}

}  // namespace
}  // namespace topiary::test
