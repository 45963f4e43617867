// A headless game whose backend lets a test look at the screen at every
// pump, that is at every clock reading and input poll of the game.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"
#include "shell/game_start.h"
#include "state/state.h"

namespace topiary::test {

struct ProbeBackend : HeadlessBackend {
  using HeadlessBackend::HeadlessBackend;
  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    HeadlessBackend::pump(events, screen);
    if (on_pump) on_pump(elapsed(), screen);
  }
  std::function<void(uint64_t elapsed_ms, const Screen& screen)> on_pump;
};

// A Game with no start-up values: the start-up sequence fills them itself.
struct ProbedGame {
  explicit ProbedGame(std::string_view script = {}, const HeadlessOptions& options = {}, int midi_devices = 0)
      : backend(options), sound(backend, midi_devices), layer(backend, sound), g(layer) {
    if (!script.empty()) backend.load_script(script);
  }
  ProbeBackend backend;
  SoundCapture sound;
  Layer layer;
  Game g;
};

}  // namespace topiary::test
