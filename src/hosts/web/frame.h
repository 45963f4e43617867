// The screen as the canvas takes it: RGBA bytes, opaque, kept from one
// frame to the next so that only the bands that changed are redone.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace topiary {

class CanvasFrame {
 public:
  CanvasFrame();
  // Brings the picture up to date with the screen and returns its bytes,
  // kept until the next call.
  const uint8_t* take(const Screen& screen);
  // The bands (bit b: rows b * kBandH on) the last take() redid.
  uint32_t changed_bands() const { return changed_; }
  // The same picture as RGB bytes, as the headless runner's PNG rows.
  const uint8_t* take_rgb(const Screen& screen);

 private:
  std::vector<Rgb> rgba_;  // RGBA words
  std::array<uint64_t, Screen::kBands> seen_{};  // the band stamps rgba_ shows
  uint32_t changed_ = 0;
  std::vector<Rgb> scratch_;
  std::vector<uint8_t> bytes_;
};

}  // namespace topiary
