// A whole three-garden game, headless, against its own virtual duration: how
// much faster than the real game a test or a replay plays it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/play_fixture.h"
#include "garden/layout.h"
#include "music/notes.h"
#include "shell/game_start.h"
#include "shell/play.h"

namespace {

void WholeGameHeadless(benchmark::State& state) {
  double real_s = 0, virtual_s = 0;
  for (auto _ : state) {
    topiary::test::AutoPlayed t(1);
    topiary::set_startup_values(t.g);
    topiary::MOPEN(t.g);
    topiary::SETFD(t.g, t.g.FieldCount, t.g.ObjectCount);
    t.backend.game = &t.g;
    const uint64_t from = t.backend.elapsed();
    const auto start = std::chrono::steady_clock::now();
    topiary::play_game(t.g);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    real_s += seconds;
    virtual_s += static_cast<double>(t.backend.elapsed() - from) / 1000.0;
    if (t.g.SideScore(1) + t.g.SideScore(2) != t.g.FieldCount * t.g.CoinNumber) state.SkipWithError("game not finished");
  }
  state.counters["virtual_s"] = virtual_s / static_cast<double>(state.iterations());
  state.counters["ratio"] = real_s / virtual_s;  // real seconds per virtual second
}
BENCHMARK(WholeGameHeadless)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
