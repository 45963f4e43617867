/*
 * Builds one mono sine tone and queues it on an SDL device. beep() opens the device when needed
 * and notes the time; tick() must be called regularly with times from the same clock, since only
 * it closes an idle device before destruction. A failed open sets unavailable_, and later beeps
 * then return at once without trying again.
 */
#include "platform/sdl/beep.h"

#include <algorithm>
#include <cmath>

namespace topiary {
namespace {

constexpr int64_t kCloseAfterNs = 2'000'000'000;

std::vector<int16_t> make_tone(int rate) {
  const int n = rate * Beeper::kToneMs / 1000;
  const int fade = rate / 200;  // 5 ms ramps, so the tone does not click
  std::vector<int16_t> samples(static_cast<size_t>(n));
  const double pi = std::acos(-1.0);
  for (int i = 0; i < n; ++i) {
    // At 44100 Hz, n is 5292 and fade 220: the envelope is 0 at i = 0, 0.5 at 110, 1 from 220, and
    // 0 again at the last sample.
    double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
    double v = 0.3 * envelope * std::sin(2 * pi * Beeper::kToneHz * i / rate);
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767));
  }
  return samples;
}

}  // namespace

Beeper::~Beeper() {
  close();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Beeper::open() {
  if (device_) return true;
  if (unavailable_) return false;
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      unavailable_ = true;  // no sound system: silence from now on
      return false;
    }
    subsystem_ = true;
  }
  SDL_AudioSpec want{}, got{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);  // SDL converts to the device's format
  if (!device_) {
    unavailable_ = true;
    return false;
  }
  if (tone_.empty()) tone_ = make_tone(want.freq);
  return true;
}

void Beeper::close() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void Beeper::beep(int64_t now_ns) {
  if (!open()) return;
  last_beep_ns_ = now_ns;
  // A beep is dropped while a whole tone (10584 bytes) is still queued, so the queue stays below
  // two tones.
  const Uint32 bytes = static_cast<Uint32>(tone_.size() * sizeof(int16_t));
  // Beeps in quick succession do not pile up into a long drone.
  if (SDL_GetQueuedAudioSize(device_) < bytes) SDL_QueueAudio(device_, tone_.data(), bytes);
  // SDL opens devices paused, so without this the queued tone would never play.
  SDL_PauseAudioDevice(device_, 0);
}

void Beeper::tick(int64_t now_ns) {
  if (device_ && now_ns - last_beep_ns_ > kCloseAfterNs && SDL_GetQueuedAudioSize(device_) == 0) close();
}

}  // namespace topiary
