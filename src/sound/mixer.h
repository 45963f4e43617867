// What the sound stream plays: the built-in synthesizer and the beep, mixed.
// Threads meet here without locks: the game sends MIDI messages, any thread
// asks for beeps, and the audio callback renders. The
// synthesizer arrives later, from the thread that loads it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "sound/beep.h"
#include "sound/synth.h"

namespace topiary {

class AudioMixer {
 public:
  explicit AudioMixer(int sample_rate);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  int sample_rate() const { return rate_; }

  // Once, from any thread; the next render plays it.
  void install_synth(std::unique_ptr<Synth> synth);
  bool has_synth() const { return synth_.load(std::memory_order_acquire) != nullptr; }

  // One thread only (the game's). Played from the start of the next render;
  // dropped while no synthesizer is installed, or when kQueue messages wait
  // unrendered (the audio device stalled, or still opening after a
  // silence); a note start also when only its end would still fit.
  void send(uint32_t message);
  // Any thread.
  void beep() { beeps_.fetch_add(1, std::memory_order_relaxed); }

  // The audio callback: `frames` interleaved stereo frames, each sample
  // within -1..1.
  void render(float* stereo, int frames);

  // Whoever owns the consumer side: the audio callback while the device
  // runs, the sound output's own thread while it is closed.
  // Messages or a beep sent and not rendered yet.
  bool has_unplayed() const;
  // Drops them, and forgets what still sounded, when there is no device
  // to play them on.
  void discard();
  // How long the output has been silent: no voice, no reverb tail, no beep.
  int quiet_ms() const;
  // Whether the last buffer rendered had any of them.
  bool sounding() const { return sounding_.load(std::memory_order_relaxed); }
  // Counts the silence from now: a device that has just opened.
  void reset_quiet() { quiet_frames_.store(0, std::memory_order_relaxed); }

  static constexpr uint32_t kQueue = 256;
  // FluidSynth goes on rendering this long after its last voice ended, for
  // the reverb's tail; it is below -110 dB by then.
  static constexpr int kTailMs = 200;

 private:
  int rate_;
  std::atomic<Synth*> synth_{nullptr};
  // Single producer, single consumer ring of messages.
  std::array<uint32_t, kQueue> queue_{};
  std::atomic<uint32_t> written_{0}, read_{0};
  std::atomic<int> beeps_{0};
  std::atomic<int64_t> quiet_frames_{0};
  std::atomic<bool> sounding_{false};
  // The callback's.
  BeepTone tone_;
  int64_t tail_frames_, since_voices_;
};

}  // namespace topiary
