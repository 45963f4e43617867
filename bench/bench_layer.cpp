// The layer's drawing and text operations against references measured in
// the same benchmark, batch for batch, so both see the same machine state:
//   fill_box of the whole plane   vs  memset of as many bytes   (target <= 1.5x)
//   draw_ellipse, filled r 34     vs  SDL2_gfx filledEllipseRGBA (target <= 1x)
//   draw_ellipse, outline r 9     vs  SDL2_gfx ellipseRGBA       (target <= 1x)
//   print_text of 80 columns      vs  memset of the 18 pixel rows it covers
// Counters: ours_ns and ref_ns per call, ratio = ours / reference.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include "compare.h"
#include "endless.h"
#include "gfx_surface.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "machine/codepage.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"

namespace {

using topiary::Layer;
using topiary::Screen;
using Clock = std::chrono::steady_clock;

struct Headless {
  topiary::HeadlessBackend backend{topiary::bench::endless()};
  topiary::NoSoundOut silence;
  Layer layer{backend, silence};
};

using topiary::bench::compare;

// ------------------------------------------------------------ fill_box

void FillBoxWholePlane(benchmark::State& state) {
  Headless h;
  std::vector<uint32_t> bytes(static_cast<size_t>(Screen::kWidth * Screen::kHeight));
  compare(
      state, 1, [&](int i) { h.layer.fill_box(0, 0, 639, 431, 1 + (i & 7)); },
      [&](int i) {
        std::memset(bytes.data(), 1 + (i & 7), bytes.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(bytes.data());
      });
  benchmark::DoNotOptimize(h.layer.screen.plane());
}
BENCHMARK(FillBoxWholePlane)->UseManualTime();

// ------------------------------------------------------------ ellipses

using topiary::bench::GfxSurface;

void ellipse(benchmark::State& state, int radius, bool filled) {
  Headless h;
  GfxSurface gfx;
  if (!gfx.renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  // The same circle each time, at the plane's centre, alternating two colours.
  const float x = 320, y = 216;
  const auto r = static_cast<float>(radius);
  const auto sx = static_cast<Sint16>(x), sy = static_cast<Sint16>(Screen::kHeight - 1 - y);
  const auto sr = static_cast<Sint16>(radius);
  compare(
      state, 64, [&](int i) { h.layer.draw_ellipse(x, y, r, 3 + (i & 1), 1.0f, filled); },
      [&](int i) {
        Uint8 c = i & 1 ? 255 : 128;
        if (filled) filledEllipseRGBA(gfx.renderer, sx, sy, sr, sr, 0, 0, c, 255);
        else ellipseRGBA(gfx.renderer, sx, sy, sr, sr, 0, 0, c, 255);
        SDL_RenderFlush(gfx.renderer);
      });
  benchmark::DoNotOptimize(h.layer.screen.plane());
  benchmark::DoNotOptimize(gfx.surface->pixels);
}

void EllipseFilledRadius34(benchmark::State& state) { ellipse(state, 34, true); }
void EllipseOutlineRadius9(benchmark::State& state) { ellipse(state, 9, false); }
BENCHMARK(EllipseFilledRadius34)->UseManualTime();
BENCHMARK(EllipseOutlineRadius9)->UseManualTime();

// ------------------------------------------------------------ print_text

void PrintFullLine(benchmark::State& state) {
  Headless h;
  h.layer.set_text_colour(static_cast<int>(state.range(0)));
  std::string line;
  for (int c = 0; c < Screen::kColumns; ++c) line += static_cast<char>('!' + c % 94);
  std::vector<uint32_t> rows(static_cast<size_t>(Screen::kWidth * Screen::kCellH));
  compare(
      state, 16,
      [&](int) {
        h.layer.set_cursor(0, 10);
        h.layer.print_text(line, topiary::Ending::none);
      },
      [&](int i) {
        std::memset(rows.data(), i & 0xFF, rows.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(rows.data());
      });
}
BENCHMARK(PrintFullLine)->ArgName("colour")->Arg(7)->Arg(15)->UseManualTime();

}  // namespace

// ------------------------------------------------------------ start-up

// A new layer and its first menu line (the font's glyphs looked up one by
// one) against parsing the whole hex font once, the simple way to load it.
void StartUpAndFirstLine(benchmark::State& state) {
  const std::string line = topiary::to_cp932(" A  スタート      :  Start 1-Game      ");
  compare(
      state, 1,
      [&](int) {
        topiary::HeadlessBackend backend{topiary::bench::endless()};
        topiary::NoSoundOut silence;
        Layer layer(backend, silence);
        layer.print_text(line, topiary::Ending::new_line);
        benchmark::DoNotOptimize(layer.screen.cell(0, 0));
      },
      [](int) {
        std::ifstream in(topiary::kDefaultFontPath);
        std::vector<std::pair<unsigned long, std::string>> glyphs;
        for (std::string l; std::getline(in, l);) {
          auto colon = l.find(':');
          glyphs.emplace_back(std::stoul(l.substr(0, colon), nullptr, 16), l.substr(colon + 1));
        }
        benchmark::DoNotOptimize(glyphs.data());
      });
}
BENCHMARK(StartUpAndFirstLine)->UseManualTime()->Unit(benchmark::kMicrosecond);
