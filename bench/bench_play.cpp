// One simulation step of a shot against the shortest step wait, 2 ms, both
// measured in the same run:
//   the step without its WAIT1: time print,   vs  a 2 ms wait on the real
//   rover erased, moved and drawn, contacts       clock (the budget the step
//   with all 100 objects, choice, bounce          must fit in)
// Counters: step_ns per step, wait_ns per 2 ms wait, ratio = step / wait
// (the target is under 0.01, that is 20 us), objects = objects in play.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "garden/rover.h"
#include "endless.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "screens/play_screen.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "state/numbering.h"
#include "state/state.h"

namespace {

using Clock = std::chrono::steady_clock;
using topiary::Game;

struct Garden {
  Garden() {
    topiary::set_startup_values(g);
    topiary::SETFD(g, g.FieldCount, g.ObjectCount);
    topiary::start_game(g);
    topiary::start_garden(g);
    g.MidiReady = -1;  // a note adds its own 1 ms wait
    FRESH1(g);
  }
  // The garden afresh, every stone already dug so that no step pauses for
  // digging, and the rover on its way from the middle of the floor.
  void reset(int n) {
    topiary::load_layout(g, 1);
    for (float k = topiary::kFirstStone; k <= topiary::kLastStone; ++k) g.ObjState(k) = 1;
    g.MoverX(1) = 310;
    g.MoverY(1) = 216;
    const float angles[4][2] = {{12, 16}, {-16, 12}, {-12, -16}, {16, -12}};
    g.MoverVX(1) = angles[n % 4][0];
    g.MoverVY(1) = angles[n % 4][1];
    g.MoverActive(1) = 1;
    g.ShotClock = 0;
    topiary::KAO(g);
  }
  float in_play() const {
    float n = 0;
    for (float k = 1; k <= g.ObjectCount; ++k) n += g.ObjState(k) >= 0 ? 1 : 0;
    return n;
  }
  topiary::HeadlessBackend backend{topiary::bench::endless()};
  topiary::NoSoundOut silence;
  topiary::Layer layer{backend, silence};
  Game g{layer};
};

void wait_2ms() {
  const auto end = Clock::now() + std::chrono::milliseconds(2);
  while (Clock::now() < end) {
  }
}

void BM_SimulationStep(benchmark::State& state) {
  Garden garden;
  Game& g = garden.g;
  constexpr int kSteps = 200;  // per batch; a few snow patches melt meanwhile
  double step_ns = 0, wait_ns = 0, objects = 0;
  int64_t steps = 0, waits = 0, batches = 0;
  for (auto _ : state) {
    garden.reset(static_cast<int>(batches));
    objects += garden.in_play();
    bool complete = false;
    const auto t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      topiary::step_before_wait(g);
      topiary::step_after_wait(g, complete);
      g.ShotClock = g.ShotClock + g.TimeStep;
    }
    benchmark::DoNotOptimize(g.MoverX(1));
    const auto t1 = Clock::now();
    wait_2ms();
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double, std::nano>(t1 - t0).count();
    step_ns += a;
    wait_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    steps += kSteps;
    ++waits;
    ++batches;
    state.SetIterationTime(a * 1e-9);
  }
  const double per_step = step_ns / static_cast<double>(steps), per_wait = wait_ns / static_cast<double>(waits);
  state.counters["step_ns"] = per_step;
  state.counters["wait_ns"] = per_wait;
  state.counters["ratio"] = per_step / per_wait;
  state.counters["objects"] = objects / static_cast<double>(batches);
  state.SetLabel("time per batch of 200 steps");
}
BENCHMARK(BM_SimulationStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
