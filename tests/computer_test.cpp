// The computer player: its plans are the game's own shots, it never knows
// which stones hide the coins, it is the same every time, and it plays whole
// games through the pointer as a person does, which a journal replays
// without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

#include "computer/planner.h"
#include "computer/player.h"
#include "garden/layout.h"
#include "garden/load_layout.h"
#include "garden_fixture.h"
#include "inspect/state_dump.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/journal/player.h"
#include "hosts/journal/reader.h"
#include "hosts/journal/recorder.h"
#include "hosts/journal/replayer.h"
#include "hosts/journal/writer.h"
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


// Which stones hide the coins changes nothing the computer does. Two gardens
// alike but for that (the coin stones' places swapped with plain stones'),
// played shot by shot with each level's plans: the same plans, move for
// move, as long as neither has found a coin (once one has, the two differ
// in what a player sees). The coins go under the stones the plans dig last,
// found by a first run, so the comparison runs long.
TEST(ComputerPlanner, NeverKnowsWhichStonesHideTheCoins) {
  for (Level level : kLevels) {
    for (uint32_t seed : {5u, 6u}) {
      SCOPED_TRACE(std::string(computer::level_name(level)) + " seed " + std::to_string(seed));
      // A first run without coins: the order in which the plans dig the stones.
      std::vector<std::pair<float, float>> dug_order;
      {
        SeededGarden dry(seed, 0);
        Planner planner;
        for (int n = 0; n < 40 && dug_order.size() < 46; ++n) {
          View view = View::of(dry.g);
          view.coins_left = 2;  // as the gardens below show it until a coin is found
          const Shot shot = planner.plan(view, level, seed).shot;
          for (int d : planner.play(view, shot).dug)
            dug_order.emplace_back(view.stones[static_cast<size_t>(d)].x, view.stones[static_cast<size_t>(d)].y);
          dry.shoot(shot);
        }
      }
      SeededGarden a(seed, 2), b(seed, 2);
      // Stone number of each place, in both.
      auto number_at = [](const Game& g, std::pair<float, float> p) {
        for (float k = kFirstStone; k <= kLastStone; ++k)
          if (g.ObjX(k) == p.first && g.ObjY(k) == p.second) return k;
        return 0.0f;
      };
      // a: the coins under the last two stones dug (or never dug); b: under the two before.
      std::vector<std::pair<float, float>> late;
      for (float k = kFirstStone; k <= kLastStone; ++k)
        if (std::find(dug_order.begin(), dug_order.end(), std::make_pair(a.g.ObjX(k), a.g.ObjY(k))) == dug_order.end())
          late.emplace_back(a.g.ObjX(k), a.g.ObjY(k));
      for (auto it = dug_order.rbegin(); it != dug_order.rend(); ++it) late.push_back(*it);
      ASSERT_GE(late.size(), 4u);
      a.swap_stones(kFirstStone, number_at(a.g, late[0]));
      a.swap_stones(kFirstStone + 1, number_at(a.g, late[1]));
      b.swap_stones(kFirstStone, number_at(b.g, late[2]));
      b.swap_stones(kFirstStone + 1, number_at(b.g, late[3]));
      ASSERT_NE(a.stones(), b.stones()) << "the two gardens number their stones alike";
      Planner pa, pb;
      int compared = 0;
      while (a.g.CoinsThisField == 0 && b.g.CoinsThisField == 0 && compared < 12) {
        const Plan plan_a = pa.plan(View::of(a.g), level, seed), plan_b = pb.plan(View::of(b.g), level, seed);
        ASSERT_EQ(plan_a.shot, plan_b.shot) << "move " << compared;
        EXPECT_EQ(plan_a.digs, plan_b.digs);
        a.shoot(plan_a.shot);
        b.shoot(plan_b.shot);
        ++compared;
      }
      EXPECT_GE(compared, 5) << "too few moves compared";
    }
  }
}

// The same view, level and seed give the same plan from any planner; the
// levels think as they are told: hard tries the most and digs the most.
TEST(ComputerPlanner, IsTheSameEveryTimeAndTheLevelsDiffer) {
  std::map<Level, double> digs, tried;
  for (uint32_t seed : {11u, 12u, 13u, 14u}) {
    SeededGarden game(seed);
    const View view = View::of(game.g);
    for (Level level : kLevels) {
      Planner one, two;
      const Plan p = one.plan(view, level, 7);
      EXPECT_EQ(p.shot, two.plan(view, level, 7).shot);
      EXPECT_EQ(p.shot, one.plan(view, level, 7).shot) << "a planner remembers something between plans";
      EXPECT_TRUE(rover_fits(game.g, static_cast<float>(p.shot.x), static_cast<float>(p.shot.y)));
      EXPECT_GE(std::hypot(p.shot.dx, p.shot.dy), 0.5);
      digs[level] += static_cast<double>(one.play(view, p.intended).dug.size());
      EXPECT_EQ(static_cast<size_t>(p.digs), one.play(view, p.intended).dug.size());
      tried[level] += p.tried;
    }
  }
  EXPECT_LT(tried[Level::easy], tried[Level::normal]);
  EXPECT_LT(tried[Level::normal], tried[Level::hard]);
  EXPECT_LT(digs[Level::easy], digs[Level::hard]);
}

// Flags of the desktop command line, read by the computer's own parsers.
TEST(ComputerPlanner, ReadsSidesAndLevelsAndRefusesTheRest) {
  struct Case {
    const char* word;
    bool ok, a, b;
  } cases[] = {{"A", true, true, false}, {"b", true, false, true}, {"AB", true, true, true}, {"ba", true, true, true},
               {"", false, false, false}, {"AA", false, false, false}, {"C", false, false, false},
               {"ABA", false, false, false}, {"A ", false, false, false}};
  for (const Case& c : cases) {
    computer::Sides s;
    EXPECT_EQ(computer::parse_sides(c.word, s), c.ok) << c.word;
    if (c.ok) {
      EXPECT_TRUE(s.a == c.a && s.b == c.b) << c.word;
    }
  }
  Level level = Level::hard;
  EXPECT_TRUE(computer::parse_level("easy", level) && level == Level::easy);
  EXPECT_TRUE(computer::parse_level("normal", level) && level == Level::normal);
  for (const char* bad : {"", "Hard", "hardest", "2"}) EXPECT_FALSE(computer::parse_level(bad, level)) << bad;
  EXPECT_EQ(level, Level::normal) << "a refused word changed the level";
}

// ---------------------------------------------------------------- whole games

// The program on a headless window with the computer between it and the
// game, as main hooks it up: the menu's keys from `script`, everything else
// the computer's. `recorder` (optional) sits above it, as --record does.
struct ComputerRun {
  explicit ComputerRun(const std::string& script, computer::Sides sides, Level level, uint64_t end_ms) {
    HeadlessOptions o;
    o.end_ms = end_ms;
    backend = std::make_unique<HeadlessBackend>(o);
    backend->load_script(script);
    computer::PlayerOptions po;
    po.sides = sides;
    po.level = level;
    po.threaded = false;
    player = std::make_unique<computer::Player>(*backend, po);
    sound = std::make_unique<SoundCapture>(*backend, 0);
  }
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<computer::Player> player;
  std::unique_ptr<SoundCapture> sound;  // no MIDI device
};

// One coin a garden and the fastest animation, then Start: what the menu
// keys of the whole-game script do.
const char* kMenuToStart =
    "6000 key Down\n6100 key Enter\n6200 key Left\n6300 key Left\n6400 key Enter\n"
    "8000 key Down\n8100 key Down\n8200 key Down\n8300 key Enter\n8400 key Left\n8500 key Enter\n"
    "9000 key Up\n9100 key Up\n9200 key Up\n9300 key Up\n9400 key Enter\n";

// The computer against itself, from the menu's Start to the menu again:
// every garden's coins found, each prompt answered after its pause, every
// drag at a hand's pace.
TEST(ComputerPlayer, PlaysAWholeGameAgainstItself) {
  ComputerRun run(kMenuToStart, {true, true}, Level::normal, 20'000'000);
  Layer layer(*run.player, *run.sound);
  Game g(layer);
  run.player->watch(g);
  // The program ends at the end of virtual time, in the menu; the game is
  // over long before.
  const int status = run_program_in(g);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g.FieldNo, 3);
  EXPECT_EQ(g.SideScore(1) + g.SideScore(2), 3 * g.CoinNumber);
  EXPECT_EQ(g.CoinNumber, 1);
  const auto turns = run.player->turns();
  ASSERT_GE(turns.size(), 3u);
  for (const auto& t : turns) {
    EXPECT_GE(t.drag_to_ms - t.drag_from_ms, 400u) << "a drag quicker than a hand";
    EXPECT_GE(t.drag_from_ms - t.ready_ms, computer::Player::kLaunchPauseMs);
  }
  // End of gardens 1 and 2, and of the game.
  EXPECT_EQ(run.player->prompts_answered(), 3);
}


// A game the computer played, recorded above it as --record does, replays
// from its journal alone, with no computer: the same picture, the same state.
TEST(ComputerPlayer, ItsGameReplaysFromTheJournalWithoutIt) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("topiary-computer-" + std::to_string(::getpid()) + ".journal");
  ComputerRun run(kMenuToStart, {true, true}, Level::easy, 20'000'000);
  std::string recorded_state;
  std::vector<Rgb> recorded_picture(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  {
    journal::Header header;
    header.program = kProgramVersion;
    header.clock_origin = run.backend->clock();
    journal::Writer writer(file.string(), header);
    journal::RecordingBackend recording(*run.player, writer, false);
    SoundCapture midi(*run.backend);
    journal::RecordingSound recording_midi(midi, writer);
    Layer layer(recording, recording_midi);
    Game g(layer);
    run.player->watch(g);
    int status = run_program_in(g);
    writer.end(status);
    recorded_state = dump_game(g).dump();
    layer.screen.compose(recorded_picture.data());
    EXPECT_EQ(g.FieldNo, 3);
    EXPECT_EQ(g.SideScore(1) + g.SideScore(2), 3);
  }
  EXPECT_GE(run.player->turns().size(), 3u);

  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  const journal::Journal j = journal::read_journal(bytes, kProgramVersion);
  journal::ReplayBackend backend(j);
  journal::ReplaySound midi(backend);
  Layer layer(backend, midi);
  Game g(layer);
  const int status = backend.cursor().finish(run_program_in(g));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(backend.cursor().ran_out());
  EXPECT_EQ(dump_game(g).dump(), recorded_state);
  std::vector<Rgb> picture(recorded_picture.size());
  layer.screen.compose(picture.data());
  EXPECT_TRUE(picture == recorded_picture) << "the replay's last picture differs";
}


// On the computer's turns the person's mouse does not steer: a click of
// theirs elsewhere changes nothing, the rover goes down where the computer
// chose. A right click while placing still gives the game up, also on the
// computer's turn, and the computer stops.
TEST(ComputerPlayer, OnlyTheRightButtonOfThePersonCountsOnItsTurns) {
  ComputerRun run(kMenuToStart, {true, true}, Level::easy, 400'000);
  Layer layer(*run.player, *run.sound);
  Game g(layer);
  run.player->watch(g);
  size_t seen = 0;
  std::vector<std::pair<float, float>> placed;
  std::pair<float, float> before_launch;
  std::function<void()> watch = [&] {
    const auto turns = run.player->turns();
    const uint64_t now = run.backend->elapsed();
    if (turns.size() > seen && g.MoverActive(1) == 0) {
      seen = turns.size();
      if (seen == 1) {
        // The person's click while the computer moves its pointer.
        run.backend->load_script(std::to_string(now + 100) + " move 100 100\n" + std::to_string(now + 110) + " down left\n" +
                                 std::to_string(now + 150) + " up left\n" + std::to_string(now + 2000) + " move 600 20\n");
      } else if (seen == 2) {
        run.backend->load_script(std::to_string(now + 200) + " down right\n" + std::to_string(now + 240) + " up right\n");
      }
    }
    // Where the rover stood before it rolled: the last reading before the launch.
    if (seen == 1 && g.MoverActive(1) == 0) before_launch = {g.MoverX(1), g.MoverY(1)};
    if (seen == 1 && g.MoverActive(1) == 1 && placed.empty()) placed.push_back(before_launch);
    run.backend->add_action(now + 1, watch);
  };
  run.backend->add_action(9500, watch);
  EXPECT_EQ(run_program_in(g), 0);
  const auto turns = run.player->turns();
  ASSERT_EQ(turns.size(), 2u) << "the game went on after the right click";
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].first, static_cast<float>(turns[0].plan.shot.x));
  EXPECT_EQ(placed[0].second, static_cast<float>(turns[0].plan.shot.y));
  EXPECT_EQ(g.FieldNo, 1);
  EXPECT_EQ(turns[1].drag_from_ms, 0u) << "the computer went on to drag in a game given up";
}

}  // namespace
}  // namespace topiary::test
