// The computer player's figures: seeded games between the levels and a
// player that places and aims at random, refereed with the game's own
// gardens and the planner's copy of the step arithmetic (which the tests
// hold to the game's rolling, bit for bit). Prints a Markdown table.
//   topiary-computer-figures [GAMES [THREADS]]   (200 and 8 by default)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "computer/planner.h"
#include "garden/layout.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "shell/game_start.h"
#include "state/numbering.h"
#include "state/state.h"

namespace {

using namespace topiary;
using computer::Level;
using computer::Planner;
using computer::Shot;
using computer::View;

// -1 the random baseline, else a level.
using Who = int;
// Any negative value counts as random and is caught before the cast, so -1 never reaches Level.
const char* name_of(Who w) { return w < 0 ? "random" : computer::level_name(static_cast<Level>(w)); }

// Sums one player's results over the pairings it appears in. The vectors keep one ratio per game,
// because interval() takes its spread between games, not between single shots.
struct Tally {
  double shots = 0, coins = 0, digs = 0;
  std::vector<double> coins_per_game_shot;  // per game: coins / shots, for the spread
  std::vector<double> digs_per_game_shot;
  std::vector<double> think_ms;
};

// Index 0 is a, index 1 is b. These are the seats as played, so with swapped sides a is the
// pairing's second player and readers must map back.
struct GameResult {
  Who a, b;
  int coins[2] = {0, 0}, shots[2] = {0, 0}, digs[2] = {0, 0};
  std::vector<double> think_ms[2];
};

// Plays three gardens without running the game's own shot. Each turn snapshots the game as a View,
// has the planner choose and play a shot on it, then writes the outcome back into g, so the next
// snapshot carries it.
GameResult play_one(Planner& planner, Who a, Who b, uint32_t seed) {
  HeadlessBackend backend;
  NoSoundOut silence;
  Layer layer(backend, silence);
  Game g(layer);
  set_startup_values(g);
  g.CoinNumber = 5;
  // The random state is set before the gardens are laid out, so that the layout follows from the
  // seed.
  g.io.stir_random(seed);
  lay_out_gardens(g, g.FieldCount, g.ObjectCount);
  start_game(g);
  GameResult r{a, b, {}, {}, {}, {}};
  for (int field = 1; field <= 3; ++field) {
    start_garden(g);
    // Stops a garden whose coins are never all found: the body runs at most 399 times.
    int guard = 0;
    while (g.CoinsThisField < g.CoinNumber && ++guard < 400) {
      // The side flips before the shot, so a Side of 2 becomes 1, which is index 0 and player a.
      g.Side = g.Side == 2 ? 1 : 2;
      const int s = static_cast<int>(g.Side) - 1;
      const Who who = s == 0 ? a : b;
      const View view = View::of(g);
      const auto t0 = std::chrono::steady_clock::now();
      // guard stays below 400, so seed * 1000 + guard never collides between games: seed 1001 at
      // guard 7 gives 1001007. A level gets the same seed for all its shots in a game.
      const Shot shot = who < 0 ? planner.random_shot(view, seed * 1000 + static_cast<uint32_t>(guard))
                                : planner.plan(view, static_cast<Level>(who), seed).shot;
      // The clock covers choosing the shot, not playing it out below.
      r.think_ms[s].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      const computer::Outcome out = planner.play(view, shot);
      // The referee knows the coins: the view's stone back to its number.
      for (int d : out.dug) {
        // Each entry of dug is an index into this view's stones, so it must be read against the
        // view the shot was played on.
        const auto& st = view.stones[static_cast<size_t>(d)];
        for (float k = kFirstStone; k <= kLastStone; ++k)
          if (g.ObjX(k) == st.x && g.ObjY(k) == st.y) {
            // Coordinates are compared exactly, so the view has to hold them just as the game
            // does. Setting the state here is what records the dig in the game.
            g.ObjState(k) = 1;
            ++r.digs[s];
            if (is_coin_stone(g, k)) {
              g.CoinsThisField = g.CoinsThisField + 1;
              ++r.coins[s];
            }
          }
        // Stones later in the same shot are then neither marked nor credited, so the count cannot
        // pass CoinNumber.
        if (g.CoinsThisField == g.CoinNumber) break;  // the garden ends at once
      }
      // Snow goes back by position: entry i belongs to object kFirstSnow + i, so the outcome must
      // keep the snow in numbering order.
      for (size_t i = 0; i < out.snow.size(); ++i) {
        const float k = kFirstSnow + static_cast<float>(i);
        g.ObjR(k) = out.snow[i].r;
        g.ObjState(k) = out.snow[i].state;
      }
      ++r.shots[s];
    }
  }
  return r;
}

struct Interval {
  double mean, half;
};
// Mean and a 95% interval (normal approximation) over per-game values.
Interval interval(const std::vector<double>& v) {
  // Needs at least two values, as the variance divides by n - 1. For 0.2 and 0.4 the mean is 0.3,
  // s2 is 0.02 and half is 1.96 * sqrt(0.01) = 0.196.
  double m = 0;
  for (double x : v) m += x;
  m /= static_cast<double>(v.size());
  double s2 = 0;
  for (double x : v) s2 += (x - m) * (x - m);
  s2 /= static_cast<double>(v.size() - 1);
  return {m, 1.96 * std::sqrt(s2 / static_cast<double>(v.size()))};
}
// Wilson's 95% interval for a proportion.
Interval wilson(double wins, double n) {
  // The centre is pulled from wins / n towards one half. 150 wins in 200 give p = 0.75, but a
  // centre of 0.745 and a half width of 0.060. With no wins the interval still has width, starting
  // at 0.
  const double z = 1.96, p = wins / n;
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  return {centre, half};
}

}  // namespace

// The order of the stages matters: shot_ms is the divisor for the think-time table, and both are
// measured before the pool starts, as its threads would disturb them.
int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 200;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  const std::vector<std::pair<Who, Who>> pairings = {{-1, 0}, {-1, 1}, {-1, 2}, {0, 1}, {0, 2}, {1, 2}};
  // The reference, measured first on one thread: one shot rolled in the copy.
  double shot_ms = 0;
  {
    Planner planner;
    HeadlessBackend backend;
    NoSoundOut silence;
    Layer layer(backend, silence);
    Game g(layer);
    set_startup_values(g);
    g.CoinNumber = 5;
    lay_out_gardens(g, g.FieldCount, g.ObjectCount);
    start_game(g);
    start_garden(g);
    const View view = View::of(g);
    // The shots are drawn before the clock starts, so that the time is that of play() alone.
    std::vector<Shot> shots;
    for (uint32_t n = 0; n < 100; ++n) shots.push_back(planner.random_shot(view, n));
    const auto t0 = std::chrono::steady_clock::now();
    size_t digs = 0;
    for (const Shot& s : shots) digs += planner.play(view, s).dug.size();
    shot_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 100;
    std::printf("One shot of %.0f clock units rolled in the copy: %.3f ms (%zu stones dug in 100)\n\n", g.TimeLimit, shot_ms, digs);
  }
  // Think time on one core, nothing else of ours running: every level's
  // plan for the same positions (fresh gardens and gardens part dug).
  std::printf("| level | positions | think median ms | think worst ms | median / one shot rolled | worst / one shot rolled |\n"
              "|---|---|---|---|---|---|\n");
  {
    Planner planner;
    // Views are kept before shots 0, 2 and 4 of each of 20 gardens, 60 in all.
    std::vector<View> positions;
    for (uint32_t seed = 0; seed < 20; ++seed) {
      HeadlessBackend backend;
      NoSoundOut silence;
      Layer layer(backend, silence);
      Game g(layer);
      set_startup_values(g);
      g.CoinNumber = 5;
      g.io.stir_random(500 + seed);
      lay_out_gardens(g, g.FieldCount, g.ObjectCount);
      start_game(g);
      start_garden(g);
      for (int shot = 0; shot < 6; ++shot) {
        const View view = View::of(g);
        if (shot % 2 == 0) positions.push_back(view);
        const computer::Outcome out = planner.play(view, planner.random_shot(view, seed * 10 + static_cast<uint32_t>(shot)));
        for (int d : out.dug)
          for (float k = kFirstStone; k <= kLastStone; ++k)
            if (g.ObjX(k) == view.stones[static_cast<size_t>(d)].x && g.ObjY(k) == view.stones[static_cast<size_t>(d)].y)
              g.ObjState(k) = 1;
      }
    }
    for (int level = 0; level < 3; ++level) {
      std::vector<double> ms;
      for (const View& v : positions) {
        const auto t0 = std::chrono::steady_clock::now();
        planner.plan(v, static_cast<Level>(level), 1);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      std::sort(ms.begin(), ms.end());
      // With 60 sorted times the median is element 30, the upper of the middle two.
      std::printf("| %s | %zu | %.1f | %.1f | %.0f | %.0f |\n", name_of(level), ms.size(), ms[ms.size() / 2], ms.back(),
                  ms[ms.size() / 2] / shot_ms, ms.back() / shot_ms);
    }
    std::printf("\n");
  }
  std::map<std::pair<Who, Who>, std::vector<GameResult>> results;
  std::mutex mutex;
  std::atomic<int> next{0};
  const int total = games * static_cast<int>(pairings.size());
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // One planner per thread; the threads write in common only to the counter and, under the
      // mutex, to the results.
      Planner planner;
      for (int n; (n = next++) < total;) {
        // With 200 games, n = 450 is game 50 of pairing 2.
        const auto [x, y] = pairings[static_cast<size_t>(n / games)];
        const int game = n % games;
        // Each side plays A in half the games: A has the first shot.
        const bool swap = game % 2 == 1;
        // The seed depends on the game number alone, so all pairings meet the same series of
        // seeds.
        GameResult r = play_one(planner, swap ? y : x, swap ? x : y, 1000 + static_cast<uint32_t>(game));
        std::lock_guard<std::mutex> lock(mutex);
        // Filed under the unswapped pair, so both seatings land in one list.
        results[{x, y}].push_back(std::move(r));
      }
    });
  for (auto& t : pool) t.join();

  std::map<Who, Tally> tally;
  std::printf("| pairing (first / second) | games | first wins (95%% interval) | second wins | draws |\n|---|---|---|---|---|\n");
  for (const auto& [pair, list] : results) {
    double wins = 0, draws = 0;
    for (const GameResult& r : list) {
      for (int s = 0; s < 2; ++s) {
        const Who who = s == 0 ? r.a : r.b;
        Tally& t = tally[who];
        t.shots += r.shots[s];
        t.coins += r.coins[s];
        t.digs += r.digs[s];
        // A side that had no shot adds no ratio, which avoids a division by zero.
        if (r.shots[s] > 0) {
          t.coins_per_game_shot.push_back(static_cast<double>(r.coins[s]) / r.shots[s]);
          t.digs_per_game_shot.push_back(static_cast<double>(r.digs[s]) / r.shots[s]);
        }
        t.think_ms.insert(t.think_ms.end(), r.think_ms[s].begin(), r.think_ms[s].end());
      }
      // Undoes the swap: finds the seat the pairing's first player had in this game.
      const int first = r.a == pair.first ? 0 : 1;
      if (r.coins[first] > r.coins[1 - first]) ++wins;
      if (r.coins[first] == r.coins[1 - first]) ++draws;
    }
    const double n = static_cast<double>(list.size());
    const Interval w = wilson(wins, n);
    // Draws stay in n, so they count as games not won. The clamps catch rounding just outside 0 to
    // 100%.
    std::printf("| %s against %s | %zu | %.1f%% (%.1f%% to %.1f%%) | %.1f%% | %.0f |\n", name_of(pair.first), name_of(pair.second),
                list.size(), 100 * wins / n, std::max(0.0, 100 * (w.mean - w.half)), std::min(100.0, 100 * (w.mean + w.half)),
                100 * (n - wins - draws) / n, draws);
  }
  std::printf("\n| player | shots | coins per shot (95%% interval) | stones dug per shot (95%% interval) | think median ms (all threads busy) | think worst ms (all threads busy) |\n|---|---|---|---|---|---|\n");
  for (auto& [who, t] : tally) {
    // These are means of per-game ratios, not total coins over total shots: games of 2 in 10 and 3
    // in 30 give 0.15, not 0.125.
    const Interval c = interval(t.coins_per_game_shot), d = interval(t.digs_per_game_shot);
    std::sort(t.think_ms.begin(), t.think_ms.end());
    std::printf("| %s | %.0f | %.3f ± %.3f | %.3f ± %.3f | %.2f | %.2f |\n", name_of(who), t.shots, c.mean, c.half, d.mean,
                d.half, t.think_ms[t.think_ms.size() / 2], t.think_ms.back());
  }
  return 0;
}
