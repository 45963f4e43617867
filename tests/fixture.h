// A fresh layer on the headless backend, for every test.
#pragma once
#include <memory>

#include "machine/codepage.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"

namespace topiary::test {

struct Headless {
  explicit Headless(const HeadlessOptions& options = {}) : backend(options), layer(backend) {}
  // With input from a script (see HeadlessBackend::load_script).
  explicit Headless(std::string_view script, const HeadlessOptions& options = {}) : Headless(options) {
    backend.load_script(script);
  }
  HeadlessBackend backend;
  Layer layer;

  // Screen pixel at graphics point (x, y), y counted upward.
  Rgb at(int x, int y) const { return layer.screen.screen_pixel(x, Screen::kHeight - 1 - y); }
  Rgb plane_at(int x, int y) const { return layer.screen.plane_pixel(x, Screen::kHeight - 1 - y); }
};

}  // namespace topiary::test
