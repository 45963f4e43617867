#include "platform/sdl/mixer.h"

#include <algorithm>
#include <cstring>

namespace topiary {

AudioMixer::AudioMixer(int sample_rate) : rate_(sample_rate), tone_(sample_rate) {}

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
  if (synth)
    for (; r != end; ++r) synth->apply(queue_[r % kQueue]);
  read_.store(end, std::memory_order_release);

  if (synth)
    synth->render(stereo, frames);
  else
    std::memset(stereo, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  if (beeps_.exchange(0, std::memory_order_relaxed) > 0) tone_.start();
  tone_.add_to(stereo, frames);
  for (int i = 0; i < 2 * frames; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
}

}  // namespace topiary
