// The built-in General MIDI synthesizer: FluidSynth with a SoundFont,
// rendered by whoever asks (the audio callback, a test, a benchmark). One
// thread at a time: the sound stream hands it messages itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace topiary {

class Synth {
 public:
  // Null when the SoundFont cannot be loaded.
  static std::unique_ptr<Synth> load(const std::string& soundfont, int sample_rate);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // One short message, packed as status | data1 << 8 | data2 << 16.
  void apply(uint32_t message);
  // Writes (not adds) `frames` interleaved stereo frames.
  void render(float* stereo, int frames);
  // Whether any voice still sounds, in its release included.
  bool active() const;

  // FluidSynth's default of 0.2 leaves a single click too faint beside the
  // beep; single notes do not come near clipping at this level.
  static constexpr double kGain = 1.0;

 private:
  struct Parts;
  explicit Synth(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace topiary
