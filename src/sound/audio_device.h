// The stream the sound output plays on: a stereo float stream of the
// system's audio, opened and closed as the output decides. The desktop's is
// SDL's (sdl_audio.cpp, the one file of this library that sees SDL).
#pragma once
#include <memory>

namespace topiary {

// What a stream plays. fill runs on the stream's own real-time thread: it
// must not wait for anything.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // `frames` interleaved stereo frames, each sample within -1..1.
  virtual void fill(float* stereo, int frames) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts the system's audio; false when there is none. Before any open.
  virtual bool start() = 0;
  // Ends it again; no stream is open by then.
  virtual void stop() = 0;
  // Opens a stream for `source`, paused, at `rate` or, if `rate_may_change`,
  // at the device's own. The rate it runs at; 0 when it cannot be opened.
  virtual int open(int rate, bool rate_may_change, AudioSource& source) = 0;
  // Starts the open stream: fill runs from now on.
  virtual void play() = 0;
  // Of the open stream, in frames: how much one fill writes.
  virtual int buffer_frames() const = 0;
  // Stops the stream: no fill runs once it returns.
  virtual void close() = 0;
  // A thread that used this device ends: frees what the library kept for it.
  virtual void thread_ends() {}

  // Requested of the stream, see docs/implementation.md (Sound).
  static constexpr int kRate = 48000, kBufferFrames = 256;
};

// SDL's audio; the application's name for the sound server is set at once,
// so call it on the thread that owns SDL.
std::unique_ptr<AudioDevice> make_sdl_audio();

}  // namespace topiary
