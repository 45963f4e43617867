// A fresh layer on the headless backend, for every test. Its sound keeps
// every note and beep; it offers no MIDI device (MOPEN says "midi---no")
// unless a test gives it one.
#pragma once
#include <memory>

#include "machine/codepage.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"

namespace topiary::test {

struct Headless {
  explicit Headless(const HeadlessOptions& options = {}, int midi_devices = 0)
      : backend(options), sound(backend, midi_devices), layer(backend, sound) {}
  // On a sound output the test brings (`sound` then hears nothing).
  Headless(const HeadlessOptions& options, SoundOut& other) : backend(options), sound(backend, 0), layer(backend, other) {}
  // With input from a script (see HeadlessBackend::load_script).
  explicit Headless(std::string_view script, const HeadlessOptions& options = {}, int midi_devices = 0)
      : Headless(options, midi_devices) {
    backend.load_script(script);
  }
  HeadlessBackend backend;
  SoundCapture sound;
  Layer layer;

  // Screen pixel at graphics point (x, y), y counted upward.
  Rgb at(int x, int y) const { return layer.screen.screen_pixel(x, Screen::kHeight - 1 - y); }
  Rgb plane_at(int x, int y) const { return layer.screen.plane_pixel(x, Screen::kHeight - 1 - y); }
};

}  // namespace topiary::test
