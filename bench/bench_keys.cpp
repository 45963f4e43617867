// A flood of keys into a full queue against the same keys into a queue with
// room: dropping a key (and its beep) must cost no more than keeping one.
#include <benchmark/benchmark.h>

#include "compare.h"
#include "endless.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"

namespace {

using topiary::HeadlessBackend;
using topiary::InputEvent;
using topiary::Layer;
using topiary::SoundCapture;

InputEvent key_a() {
  InputEvent e;
  e.kind = InputEvent::Keys;
  e.entries = "a";
  return e;
}

void KeyFloodIntoAFullQueue(benchmark::State& state) {
  constexpr int kKeys = 1000;
  HeadlessBackend full_backend(topiary::bench::endless()), open_backend(topiary::bench::endless());
  SoundCapture full_sound(full_backend, 0), open_sound(open_backend, 0);
  Layer full(full_backend, full_sound), open(open_backend, open_sound);
  while (full.keys.push('x')) {
  }
  uint64_t at = 0;
  topiary::bench::compare(
      state, 1,
      [&](int) {
        ++at;
        for (int i = 0; i < kKeys; ++i) full_backend.add_event(at, key_a());
        full.pump();  // every key dropped, each with a beep
        full_sound.beeps.clear();
      },
      // The same keys kept.
      [&](int) {
        // 200 a millisecond, read at every pump: always room.
        const uint64_t now = open_backend.elapsed();
        for (int i = 0; i < kKeys; ++i) open_backend.add_event(now + 1 + static_cast<uint64_t>(i / 200), key_a());
        for (int i = 0; i < kKeys; i += 200) {
          open.pump();
          open.keys.clear();
        }
      });
}
BENCHMARK(KeyFloodIntoAFullQueue)->UseManualTime();

}  // namespace
