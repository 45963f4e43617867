// The beep: a short tone added into the sound stream (the coin found, a full
// key queue). Desktops mostly silence the X bell, so this is the one heard.
#pragma once
#include <cstdint>

namespace topiary {

class BeepTone {
 public:
  explicit BeepTone(int sample_rate);

  // Starts the tone; during one that is still sounding it lasts on instead,
  // so a burst of beeps is one steady tone rather than a pile of clicks.
  void start();
  // Adds the tone into `frames` interleaved stereo frames.
  void add_to(float* stereo, int frames);
  bool sounding() const { return position_ < length_; }

  static constexpr int kToneHz = 880, kToneMs = 120;
  static constexpr float kLevel = 0.3f;

 private:
  int length_, ramp_;  // in frames; ramps of 5 ms, so it does not click
  int position_;
  double phase_ = 0, step_;
};

}  // namespace topiary
