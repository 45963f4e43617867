// The sound output's stream on SDL's audio. Only this file sees SDL.
#include <SDL.h>

#include "sound/audio_device.h"

namespace topiary {
namespace {

class SdlAudio : public AudioDevice {
 public:
  SdlAudio() { SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Topiary-Run"); }

  bool start() override { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
  void stop() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

  int open(int rate, bool rate_may_change, AudioSource& source) override {
    SDL_AudioSpec want{}, got{};
    want.freq = rate;
    // The format and channels SDL converts for us.
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = callback;
    want.userdata = &source;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, rate_may_change ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
    if (!device_) return 0;
    buffer_frames_ = got.samples;
    return rate_may_change ? got.freq : rate;
  }

  void play() override { SDL_PauseAudioDevice(device_, 0); }

  int buffer_frames() const override { return buffer_frames_; }

  void close() override {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  // SDL frees a thread's error buffer only for the threads it started.
  void thread_ends() override { SDL_TLSCleanup(); }

 private:
  static void SDLCALL callback(void* source, Uint8* stream, int bytes) {
    static_cast<AudioSource*>(source)->fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
  }

  SDL_AudioDeviceID device_ = 0;
  int buffer_frames_ = kBufferFrames;
};

}  // namespace

std::unique_ptr<AudioDevice> make_sdl_audio() { return std::make_unique<SdlAudio>(); }

}  // namespace topiary
