// The window build's sound:
//   render one buffer   the audio callback's work for one buffer of 256
//                       frames (synthesizer and beep), against the buffer's
//                       own duration: the share of real time it takes
//                       (idle; one bounce note sounding; a burst of eight)
//   first frame         start-up to the first frame handed to the window,
//                       the game asking for its MIDI output first as MOPEN
//                       does, with an audio device and the SoundFont loading
//                       beside it, against the same without any SoundFont,
//                       both in each iteration (needs a display; SDL's disk
//                       driver writing to /dev/null stands in for a sound
//                       card)
//   first sound after a silence
//                       from a beep's request to the audio callback that
//                       plays it, when the device has closed for silence and
//                       must open again, against the same with the device
//                       open (SDL's dummy driver, and its disk driver writing
//                       to /dev/null)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "sound/soundfont.h"
#include "sound/synth.h"

namespace {

using Clock = std::chrono::steady_clock;
using topiary::AudioMixer;
using topiary::WindowSound;

void BM_RenderOneBuffer(benchmark::State& state) {
  const std::string font = topiary::find_soundfont(topiary::DataDirs::from_environment());
  if (font.empty()) {
    state.SkipWithError("no General MIDI SoundFont installed (timgm6mb-soundfont)");
    return;
  }
  const int rate = WindowSound::kRate, frames = WindowSound::kBufferFrames;
  AudioMixer mixer(rate);
  mixer.install_synth(topiary::Synth::load(font, rate));
  const int notes = static_cast<int>(state.range(0));
  std::vector<float> buffer(2 * static_cast<size_t>(frames));
  double render_s = 0;
  int64_t buffers = 0;
  for (auto _ : state) {
    // A fresh bounce every 100 ms of sound, so the notes keep sounding.
    if (notes > 0 && buffers % (rate / 10 / frames) == 0)
      for (int i = 0; i < notes; ++i) {
        const uint32_t key = 60u + static_cast<uint32_t>(i % 13);
        mixer.send(0x7F0090 | key << 8);
        mixer.send(0x000090 | key << 8);
      }
    if (notes > 0 && buffers % 40 == 0) mixer.beep();
    const auto t0 = Clock::now();
    mixer.render(buffer.data(), frames);
    benchmark::DoNotOptimize(buffer.data());
    render_s += std::chrono::duration<double>(Clock::now() - t0).count();
    ++buffers;
  }
  const double buffer_s = static_cast<double>(frames) / rate;
  state.counters["render_us"] = 1e6 * render_s / static_cast<double>(buffers);
  state.counters["buffer_us"] = 1e6 * buffer_s;
  state.counters["ratio"] = render_s / static_cast<double>(buffers) / buffer_s;
}
BENCHMARK(BM_RenderOneBuffer)->Arg(0)->Arg(1)->Arg(8)->ArgName("notes");

// Seconds from the start of the window program to the first frame it hands
// to the window, and how long of that MOPEN's question took.
struct FirstFrame {
  double total_s = 0, choice_s = 0;
  bool ok = false;
};

FirstFrame first_frame() {
  FirstFrame f;
  const auto start = Clock::now();
  topiary::run_with_window([&](topiary::Layer& io) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(io.sound().device_count());
    f.choice_s = std::chrono::duration<double>(Clock::now() - t0).count();
    io.fill_box(0, 0, 639, 431, 1);
    auto& backend = dynamic_cast<topiary::SdlBackend&>(io.backend());
    while (backend.frames_sent() == 0) io.clock_ms();
    f.total_s = std::chrono::duration<double>(Clock::now() - start).count();
    f.ok = true;
    return 0;
  }, [] { return std::make_unique<WindowSound>(topiary::SoundConfig::from_environment()); });
  return f;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  // Unset: the automatic choice, which is the built-in synthesizer unless
  // the machine has a synthesizer port of its own.
  unsetenv("TOPIARY_MIDI_PORT");
  const char* dirs = getenv("XDG_DATA_DIRS");
  const std::string saved_dirs = dirs ? dirs : "";
  const char* home = getenv("XDG_DATA_HOME");
  const std::string saved_home = home ? home : "";
  double with_s = 0, without_s = 0, choice_s = 0;
  int64_t runs = 0;
  auto restore = [&] {
    if (saved_dirs.empty()) unsetenv("XDG_DATA_DIRS"); else setenv("XDG_DATA_DIRS", saved_dirs.c_str(), 1);
    if (saved_home.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
  };
  for (auto _ : state) {
    restore();
    auto without_soundfont = [] {
      setenv("XDG_DATA_DIRS", "/nonexistent", 1);
      setenv("XDG_DATA_HOME", "/nonexistent", 1);
      return first_frame();
    };
    // In turns, so neither side always gets the warm start.
    FirstFrame with, without;
    if (runs % 2 == 0) {
      with = first_frame();
      without = without_soundfont();
    } else {
      without = without_soundfont();
      restore();
      with = first_frame();
    }
    if (!with.ok || !without.ok) {
      state.SkipWithError("the window did not open (no display?) or closed early (see stderr)");
      break;
    }
    with_s += with.total_s;
    without_s += without.total_s;
    choice_s += with.choice_s;
    ++runs;
    state.SetIterationTime(with.total_s);
  }
  restore();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  if (runs == 0) return;
  const double n = static_cast<double>(runs);
  state.counters["with_ms"] = 1e3 * with_s / n;
  state.counters["without_ms"] = 1e3 * without_s / n;
  state.counters["choice_ms"] = 1e3 * choice_s / n;
  state.counters["ratio"] = with_s / without_s;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Seconds from a beep's request until the callback has taken it.
double until_played(WindowSound& out) {
  const auto t0 = Clock::now();
  out.beep();
  while (!out.all_played()) std::this_thread::yield();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool wait_closed(WindowSound& out) {
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (out.device_open())
    if (Clock::now() > deadline) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void BM_FirstSoundAfterSilence(benchmark::State& state) {
  const bool disk = state.range(0) == 1;
  setenv("SDL_AUDIODRIVER", disk ? "disk" : "dummy", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  auto done = [] {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  };
  topiary::SoundConfig config;
  config.use_sequencer = false;
  config.close_after_ms = 20;
  double reopen_s = 0, open_s = 0, worst_s = 0;
  int64_t runs = 0;
  {
    WindowSound out(config);
    if (!out.wait_until_started(5000) || !out.has_audio_device()) {
      state.SkipWithError("no audio device");
      done();
      return;
    }
    for (auto _ : state) {
      if (!wait_closed(out)) {
        state.SkipWithError("the device did not close after a silence");
        break;
      }
      const double r = until_played(out);
      reopen_s += r;
      worst_s = std::max(worst_s, r);
      ++runs;
      state.SetIterationTime(r);
    }
  }
  // The reference: the same requests with the device open all along (one
  // device at a time: the dummy driver has only one), each a different
  // moment into a buffer.
  config.close_after_ms = 0;  // never closes
  {
    WindowSound out(config);
    if (!out.wait_until_started(5000) || !out.has_audio_device()) {
      state.SkipWithError("no audio device for the reference");
      done();
      return;
    }
    for (int64_t i = 0; i < runs; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(5000 + i * 1237 % 5000));
      open_s += until_played(out);
    }
  }
  done();
  if (runs == 0) return;
  const double n = static_cast<double>(runs);
  state.counters["reopened_ms"] = 1e3 * reopen_s / n;
  state.counters["worst_ms"] = 1e3 * worst_s;
  state.counters["open_ms"] = 1e3 * open_s / n;
  state.counters["ratio"] = reopen_s / open_s;
}
BENCHMARK(BM_FirstSoundAfterSilence)->Arg(0)->Arg(1)->ArgName("disk")->UseManualTime()->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
