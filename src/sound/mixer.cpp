#include "sound/mixer.h"

#include <algorithm>
#include <cstring>

namespace topiary {

AudioMixer::AudioMixer(int sample_rate)
    : rate_(sample_rate),
      tone_(sample_rate),
      tail_frames_(int64_t{sample_rate} * kTailMs / 1000),
      since_voices_(tail_frames_) {}

AudioMixer::~AudioMixer() { delete synth_.load(std::memory_order_acquire); }

void AudioMixer::install_synth(std::unique_ptr<Synth> synth) {
  Synth* expected = nullptr;
  if (synth_.compare_exchange_strong(expected, synth.get(), std::memory_order_acq_rel)) synth.release();
}

void AudioMixer::send(uint32_t message) {
  const uint32_t w = written_.load(std::memory_order_relaxed);
  // A note start is taken only with room for its end behind it: a start
  // whose end was dropped would ring on for seconds.
  const bool note_start = (message & 0xF0) == 0x90 && (message & 0x7F0000) != 0;
  if (w - read_.load(std::memory_order_acquire) + (note_start ? 2 : 1) > kQueue) return;
  queue_[w % kQueue] = message;
  written_.store(w + 1, std::memory_order_release);
}

void AudioMixer::render(float* stereo, int frames) {
  Synth* synth = synth_.load(std::memory_order_acquire);
  const uint32_t end = written_.load(std::memory_order_acquire);
  uint32_t r = read_.load(std::memory_order_relaxed);
  // Before the synthesizer is there the messages are dropped: a note that
  // late would only sound out of place.
  const bool applied = r != end;
  if (synth)
    for (; r != end; ++r) synth->apply(queue_[r % kQueue]);
  read_.store(end, std::memory_order_release);

  // Rendering FluidSynth with nothing to play costs as much as with one
  // note; between bounces the stream is silence written by memset.
  if (synth && (applied || synth->active()))
    since_voices_ = 0;
  else
    since_voices_ = std::min(since_voices_ + frames, tail_frames_);
  const bool synth_on = synth && since_voices_ < tail_frames_;
  if (synth_on)
    synth->render(stereo, frames);
  else
    std::memset(stereo, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  if (beeps_.exchange(0, std::memory_order_relaxed) > 0) tone_.start();
  const bool tone_on = tone_.sounding();
  tone_.add_to(stereo, frames);
  if (synth_on || tone_on)
    for (int i = 0; i < 2 * frames; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
  sounding_.store(synth_on || tone_on, std::memory_order_relaxed);
  quiet_frames_.store(synth_on || tone_on ? 0 : quiet_frames_.load(std::memory_order_relaxed) + frames,
                      std::memory_order_relaxed);
}

bool AudioMixer::has_unplayed() const {
  return written_.load(std::memory_order_acquire) != read_.load(std::memory_order_acquire) ||
         beeps_.load(std::memory_order_relaxed) > 0;
}

void AudioMixer::discard() {
  read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
  beeps_.store(0, std::memory_order_relaxed);
  sounding_.store(false, std::memory_order_relaxed);
}

int AudioMixer::quiet_ms() const {
  return static_cast<int>(std::min<int64_t>(quiet_frames_.load(std::memory_order_relaxed) * 1000 / rate_, 1 << 30));
}

}  // namespace topiary
