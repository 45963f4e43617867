// Laying out and painting gardens against references measured in the same
// benchmark, batch for batch:
//   SETFD(3, n), message and stir included   vs  the same draws and
//   lay_out_gardens (SETFD's generation)         squared-distance tests in a
//                                                plain loop on plain arrays
//   FRESH1 of a full garden                  vs  SDL2_gfx: the same 3 boxes
//                                                and 100 filled discs
// Counters: ours_ns and ref_ns per call, ratio = ours / reference; the
// layout ones also give the draws and distance tests one call makes.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include "compare.h"
#include "endless.h"
#include "gfx_surface.h"
#include "shell/game_start.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "palette/palettes.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "screens/play_screen.h"
#include "state/state.h"
#include "state/tables.h"

namespace {

using topiary::Game;
using topiary::Layer;
using topiary::Screen;
using Clock = std::chrono::steady_clock;

struct GameOnHeadless {
  GameOnHeadless() { topiary::set_startup_values(g); }
  topiary::HeadlessBackend backend{topiary::bench::endless()};
  topiary::NoSoundOut silence;
  Layer layer{backend, silence};
  Game g{layer};
};

using topiary::bench::compare;

// ------------------------------------------------------------ layouts

// The generation written plainly: int loops, bare float arrays, no table
// checks, the same draws and the same tests in the same order.
struct PlainLayout {
  topiary::Random random;
  float mx[102], my[102], mr[102];
  float layout[4][101][3];
  int64_t draws = 0, tests = 0;

  float draw() {
    ++draws;
    return random.next();
  }
  float uniform(float lo, float hi) { return lo + std::fabs(hi - lo) * draw(); }
  bool clear(float x, float y, float r, float gap, int last) {
    for (int j = 1; j <= last; ++j) {
      ++tests;
      float d = r + mr[j] + gap, dx = mx[j] - x, dy = my[j] - y;
      if (d * d > dx * dx + dy * dy) return false;
    }
    return true;
  }
  void run(uint32_t seed) {
    random.seed = seed;
    for (int garden = 1; garden <= 3; ++garden) {
      float zx = uniform(181, 439), zy = uniform(117, 315);
      float ix[6], iy[6];
      for (int i = 1; i <= 5; ++i) {
        float x, y;
        for (bool ok = false; !ok;) {
          float rho = (100.0f - 34.0f) * draw();
          float theta = 2 * 3.14159f * draw();
          x = zx + rho * static_cast<float>(std::cos(static_cast<double>(theta)));
          y = zy + rho * static_cast<float>(std::sin(static_cast<double>(theta)));
          ok = true;
          for (int j = 1; j < i && ok; ++j) {
            ++tests;
            float dx = ix[j] - x, dy = iy[j] - y;
            ok = !(34.0f * 34.0f > dx * dx + dy * dy);
          }
        }
        ix[i] = x, iy[i] = y;
        mx[i] = x, my[i] = y, mr[i] = 34;
      }
      for (int i = 6; i <= 100; ++i) {
        float r = i <= 55 ? 10 : i <= 75 ? 14 : 10, gap = i <= 55 ? 20 : 0, x, y;
        do {
          x = uniform(80 + r + 1, 540 - r - 1);
          y = uniform(16 + r + 1, 416 - r - 1);
        } while (!clear(x, y, r, gap, i - 1));
        mx[i] = x, my[i] = y, mr[i] = r;
      }
      for (int i = 1; i <= 100; ++i) {
        layout[garden][i][0] = mx[i];
        layout[garden][i][1] = my[i];
        layout[garden][i][2] = mr[i];
      }
    }
  }
  bool same_as(const Game& g) const {
    for (int garden = 1; garden <= 3; ++garden)
      for (int i = 1; i <= 100; ++i)
        if (layout[garden][i][0] != g.LayoutX(garden, i) || layout[garden][i][1] != g.LayoutY(garden, i) ||
            layout[garden][i][2] != g.LayoutR(garden, i))
          return false;
    return true;
  }
};

int seconds_of(Layer& io) { return static_cast<int>(topiary::text_to_number(topiary::right_text(io.time_text(), 2))); }

// Both sides start every call from the same seed, so both lay out the same
// gardens with the same work; the plain one must agree with the game.
void layout(benchmark::State& state, bool whole_setfd) {
  GameOnHeadless t;
  PlainLayout plain;
  const uint32_t seed = 204;
  uint32_t stirred = seed;
  float n = 0;
  auto ours = [&](int) {
    t.layer.random.seed = seed;
    if (whole_setfd) {
      topiary::SETFD(t.g, 3, n);
      stirred = seed ^ static_cast<uint32_t>(seconds_of(t.layer));
    } else {
      t.layer.random.seed = stirred = seed ^ 17u;
      topiary::lay_out_gardens(t.g, 3, n);
    }
  };
  auto reference = [&](int) { plain.run(stirred); };
  ours(0);
  reference(0);
  if (!plain.same_as(t.g)) {
    state.SkipWithError("the plain layout differs from the game's");
    return;
  }
  const double draws = static_cast<double>(plain.draws), tests = static_cast<double>(plain.tests);
  compare(state, 1, ours, reference);
  state.counters["draws"] = draws;
  state.counters["distance_tests"] = tests;
  benchmark::DoNotOptimize(plain.layout);
}

void SetfdThreeGardens(benchmark::State& state) { layout(state, true); }
void LayOutThreeGardens(benchmark::State& state) { layout(state, false); }
BENCHMARK(SetfdThreeGardens)->UseManualTime();
BENCHMARK(LayOutThreeGardens)->UseManualTime();

// ------------------------------------------------------------ play screen

using topiary::bench::GfxSurface;

void Fresh1FullGarden(benchmark::State& state) {
  GameOnHeadless t;
  GfxSurface gfx;
  if (!gfx.renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  topiary::SETFD(t.g, t.g.FieldCount, t.g.ObjectCount);
  topiary::start_game(t.g);
  topiary::start_garden(t.g);
  // The same boxes and one filled disc per object, in window rows.
  auto row = [](float y) { return static_cast<Sint16>(std::lround(Screen::kHeight - 1 - y)); };
  struct Disc {
    Sint16 x, y, r;
  } discs[100];
  for (int i = 1; i <= 100; ++i)
    discs[i - 1] = {static_cast<Sint16>(std::lround(t.g.ObjX(i))), row(t.g.ObjY(i)),
                    static_cast<Sint16>(std::lround(t.g.ObjR(i) - 1))};
  compare(
      state, 4, [&](int) { topiary::FRESH1(t.g); },
      [&](int) {
        boxRGBA(gfx.renderer, 0, 0, 639, 431, 0, 0, 140, 255);
        boxRGBA(gfx.renderer, 64, 0, 556, 431, 0, 140, 0, 255);
        boxRGBA(gfx.renderer, 80, row(416), 540, row(16), 60, 60, 0, 255);
        for (const Disc& d : discs) filledCircleRGBA(gfx.renderer, d.x, d.y, d.r, 150, 150, 150, 255);
        SDL_RenderFlush(gfx.renderer);
      });
  benchmark::DoNotOptimize(t.layer.screen.plane());
  benchmark::DoNotOptimize(gfx.surface->pixels);
}
BENCHMARK(Fresh1FullGarden)->UseManualTime();

}  // namespace
