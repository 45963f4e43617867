// The screen as the canvas takes it: RGBA bytes, opaque.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace topiary {

class CanvasFrame {
 public:
  CanvasFrame();
  // Composes the screen (plane and text) and returns its bytes, kept until
  // the next call.
  const uint8_t* take(const Screen& screen);
  // The same picture as RGB bytes, as the headless runner's PNG rows.
  const uint8_t* take_rgb(const Screen& screen);

 private:
  std::vector<Rgb> composed_;  // RGBA words after take()
  std::vector<uint8_t> bytes_;
};

}  // namespace topiary
