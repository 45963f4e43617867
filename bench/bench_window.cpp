// The SDL window's pacing, on a real display (the runner starts Xvfb; with
// no display every benchmark here is skipped):
//   idle poll loop  5 s of poll_key: CPU seconds of the whole process per
//                   wall second, against a loop that never sleeps measured in
//                   the same run                              (target <= 1 %)
//   waits of 5 ms   1000 game waits (clock loop + idle): lateness = return
//                   time minus the start of the clock tick that ends the wait,
//                   on a still screen and while drawing every step
//                                                     (target p99 <= 0.2 ms)
//                   with the frames per second that reached the window
//   present         one upload + render + present on the window thread, with
//                   the renderer the window picks and with OpenGL
//   compose         the game thread's share of a frame
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "hosts/sdl/clock.h"
#include "hosts/sdl/window.h"
#include "sound/sound.h"

namespace {

using topiary::Layer;
using topiary::monotonic_ns;

bool skip_without_display(benchmark::State& state) {
  try {
    topiary::SdlWindow probe;
    return false;
  } catch (const topiary::WindowError& e) {
    state.SkipWithError(e.what());
    return true;
  }
}

double process_cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_s() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The reference: a loop that never sleeps, CPU per wall second.
double busy_spin_cpu_per_wall(double seconds) {
  double cpu0 = thread_cpu_s();
  int64_t start = monotonic_ns(), end = start + static_cast<int64_t>(seconds * 1e9), now = start;
  while ((now = monotonic_ns()) < end) benchmark::DoNotOptimize(now);
  return (thread_cpu_s() - cpu0) / ((now - start) / 1e9);
}

// Runs `body` in the window; false (with the benchmark marked as failed)
// when the window did not open or the body did not finish, so that no
// figures are read from a run that never happened.
template <class Body>
bool in_window(benchmark::State& state, Body body) {
  bool finished = false;
  const int status = topiary::run_with_window([&](Layer& io) {
    body(io);
    finished = true;
    return 0;
  }, [] { return std::make_unique<topiary::WindowSound>(topiary::SoundConfig::from_environment()); });
  if (status != 0 || !finished) {
    state.SkipWithError("the window did not open or closed early (see stderr)");
    return false;
  }
  return true;
}

// Lets the window appear and the first frames go out before measuring.
// A wait as the game's, since an empty poll sleeps until input arrives.
void settle(Layer& io, int ms) {
  uint32_t start = io.clock_ms(), elapsed;
  while ((elapsed = io.clock_ms() - start) < static_cast<uint32_t>(ms)) io.idle(static_cast<uint32_t>(ms) - elapsed);
}

void BM_IdlePollLoop(benchmark::State& state) {
  if (skip_without_display(state)) return;
  for (auto _ : state) {
    double cpu = 0, wall = 0, polls = 0;
    const bool ran = in_window(state, [&](Layer& io) {
      io.fill_box(0, 0, 639, 431, 1);
      io.print_text("idle", topiary::Ending::new_line);
      settle(io, 500);
      double cpu0 = process_cpu_s();
      int64_t start = monotonic_ns(), end = start + 5'000'000'000, now = start;
      long n = 0;
      while ((now = monotonic_ns()) < end) {
        benchmark::DoNotOptimize(io.poll_key());
        ++n;
      }
      cpu = process_cpu_s() - cpu0;
      wall = (now - start) / 1e9;
      polls = static_cast<double>(n);
    });
    if (!ran) return;
    double spin = busy_spin_cpu_per_wall(1.0);
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["spin_cpu_per_wall"] = spin;
    state.counters["ratio_to_spin"] = cpu / wall / spin;
    state.counters["polls_per_s"] = polls / wall;
  }
}
BENCHMARK(BM_IdlePollLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The game's wait: spin on the clock until `ms` have passed, letting the
// backend sleep. Returns how late it returned after the start of the tick
// that ends it, in ms; `missed` counts waits that did not end on that tick.
double game_wait(Layer& io, uint32_t ms, int& missed) {
  uint32_t start = io.clock_ms();
  uint32_t elapsed;
  for (;;) {
    elapsed = io.clock_ms() - start;
    if (elapsed > ms) break;
    io.idle(ms - elapsed);
  }
  int64_t returned = monotonic_ns();
  if (elapsed != ms + 1) ++missed;
  // The start reading as 64-bit milliseconds of the same clock.
  int64_t now_ms = returned / 1'000'000;
  int64_t start_ms = now_ms - static_cast<uint32_t>(static_cast<uint32_t>(now_ms) - start);
  return (returned - (start_ms + ms + 1) * 1'000'000) / 1e6;
}

void BM_Waits5ms(benchmark::State& state) {
  if (skip_without_display(state)) return;
  const bool drawing = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<double> late;
    int missed = 0;
    double cpu = 0, wall = 0, frames = 0;
    const bool ran = in_window(state, [&](Layer& io) {
      auto& backend = dynamic_cast<topiary::SdlBackend&>(io.backend());
      io.fill_box(0, 0, 639, 431, 2);
      settle(io, 500);
      uint64_t frames0 = backend.frames_sent();
      double cpu0 = process_cpu_s();
      int64_t start = monotonic_ns();
      for (int i = 0; i < 1000; ++i) {
        // Animation as the game does it: draw a figure, wait, draw again.
        if (drawing) io.draw_ellipse(static_cast<float>(20 + i % 600), 216, 16, 1 + i % 15, 1, true);
        late.push_back(game_wait(io, 5, missed));
      }
      cpu = process_cpu_s() - cpu0;
      wall = (monotonic_ns() - start) / 1e9;
      frames = static_cast<double>(backend.frames_sent() - frames0);
    });
    if (!ran || late.empty()) return;
    std::sort(late.begin(), late.end());
    auto at = [&](double q) { return late[std::min(late.size() - 1, static_cast<size_t>(q * late.size()))]; };
    state.counters["late_p50_ms"] = at(0.50);
    state.counters["late_p99_ms"] = at(0.99);
    state.counters["late_max_ms"] = late.back();
    state.counters["missed_ticks"] = missed;
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["frames_per_s"] = frames / wall;
  }
}
BENCHMARK(BM_Waits5ms)->ArgName("drawing")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 1 forces SDL's OpenGL renderer, the one the window leaves when GL
// runs in software (as under Xvfb).
void BM_Present(benchmark::State& state) {
  if (skip_without_display(state)) return;
  if (state.range(0)) SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "opengl", SDL_HINT_OVERRIDE);
  topiary::SdlWindow window;
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  std::vector<topiary::Rgb> a(static_cast<size_t>(topiary::Screen::kWidth * topiary::Screen::kHeight), 0x204080);
  std::vector<topiary::Rgb> b(a.size(), 0x802040);
  bool flip = false;
  double cpu0 = process_cpu_s();
  for (auto _ : state) {
    window.present((flip = !flip) ? a.data() : b.data());
    SDL_PumpEvents();  // as the window thread's loop does between frames
  }
  // All threads: GL may render on worker threads of its own.
  state.counters["process_cpu_us"] = (process_cpu_s() - cpu0) * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Present)->ArgName("opengl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Compose(benchmark::State& state) {
  topiary::Screen screen;
  screen.fill_rect(0, 0, 639, 431, 0x204080);
  std::vector<topiary::Rgb> image(static_cast<size_t>(topiary::Screen::kWidth * topiary::Screen::kHeight));
  for (auto _ : state) {
    screen.compose(image.data());
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMicrosecond);

}  // namespace
