// What recording costs: the same whole headless three-garden game played
// back to back without and with a journal written, 31 times an iteration;
// the figure (at most 1.05 wanted) is the median of the pairs' time ratios,
// which a busy machine disturbs far less than two separate means. Also the
// journal's bytes per minute of the session's clock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "../tests/play_fixture.h"
#include "garden/layout.h"
#include "music/notes.h"
#include "hosts/journal/recorder.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "shell/program.h"

namespace {

using namespace topiary;

struct Played {
  double seconds = 0;
  uint64_t virtual_ms = 0;
  uint64_t bytes = 0;
};

// One whole game; journaled into `path` when it is not empty.
Played play_once(const std::string& path) {
  test::AutoPlayer player;
  SoundCapture midi(player);
  std::unique_ptr<journal::Writer> writer;
  std::unique_ptr<journal::RecordingBackend> recording;
  std::unique_ptr<journal::RecordingSound> recording_midi;
  if (!path.empty()) {
    journal::Header header;
    header.program = kProgramVersion;
    header.clock_origin = player.clock();
    writer = std::make_unique<journal::Writer>(path, header);
    recording = std::make_unique<journal::RecordingBackend>(player, *writer, false);
    recording_midi = std::make_unique<journal::RecordingSound>(midi, *writer);
  }
  Layer layer(recording ? static_cast<Backend&>(*recording) : player,
              recording_midi ? static_cast<SoundOut&>(*recording_midi) : midi);
  Game g(layer);
  set_startup_values(g);
  MOPEN(g);
  SETFD(g, g.FieldCount, g.ObjectCount);
  player.game = &g;
  const uint64_t from = player.elapsed();
  const auto start = std::chrono::steady_clock::now();
  play_game(g);
  if (writer) writer->end(0);
  Played p;
  p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  p.virtual_ms = player.elapsed() - from;
  p.bytes = writer ? writer->bytes_written() : 0;
  return p;
}

void WholeGameJournaled(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("topiary-bench-" + std::to_string(::getpid()) + ".journal")).string();
  std::vector<double> ratios;
  double bytes_per_minute = 0;
  // Pairs within each iteration, so that even a single iteration (the
  // tests' quick run) has a median to give.
  constexpr int kPairsPerIteration = 31;
  for (auto _ : state) {
    double seconds = 0;
    for (int k = 0; k < kPairsPerIteration; ++k) {
      // Alternate which goes first, so that neither always meets a warm cache.
      const bool plain_first = ratios.size() % 2 == 0;
      Played a = play_once(plain_first ? "" : path);
      Played b = play_once(plain_first ? path : "");
      const Played& plain = plain_first ? a : b;
      const Played& journaled = plain_first ? b : a;
      ratios.push_back(journaled.seconds / plain.seconds);
      bytes_per_minute = static_cast<double>(journaled.bytes) / (static_cast<double>(journaled.virtual_ms) / 60000.0);
      seconds += plain.seconds + journaled.seconds;
    }
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove(path);
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];  // journaled / plain, median of pairs
  state.counters["bytes_per_min"] = bytes_per_minute;
}
BENCHMARK(WholeGameJournaled)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
