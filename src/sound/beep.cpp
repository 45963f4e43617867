/*
 * Adds a sine tone with a linear rise and fall onto whatever the stereo buffer already holds, with
 * position_ and phase_ carrying it from one call to the next.
 */
#include "sound/beep.h"

#include <algorithm>
#include <cmath>

namespace topiary {
namespace {
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

// At 48000 Hz the tone lasts 5760 frames with ramps of 240. position_ begins at the end, so
// nothing sounds before start().
BeepTone::BeepTone(int sample_rate)
    : length_(sample_rate * kToneMs / 1000),
      ramp_(std::max(1, sample_rate / 200)),
      position_(length_),
      step_(kTwoPi * kToneHz / sample_rate) {}

void BeepTone::start() {
  // Past the opening ramp already: stay at full level, phase unbroken.
  position_ = sounding() ? std::min(position_, ramp_) : 0;
}

void BeepTone::add_to(float* stereo, int frames) {
  for (int i = 0; i < frames && sounding(); ++i, ++position_) {
    // Zero on the last frame, so the fall ends in silence.
    const int left = length_ - 1 - position_;
    const double envelope = std::min({1.0, static_cast<double>(position_) / ramp_, static_cast<double>(left) / ramp_});
    const float v = static_cast<float>(static_cast<double>(kLevel) * envelope * std::sin(phase_));
    stereo[2 * i] += v;
    stereo[2 * i + 1] += v;
    phase_ += step_;
    if (phase_ > kTwoPi) phase_ -= kTwoPi;
  }
}

}  // namespace topiary
