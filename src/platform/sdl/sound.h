// The window build's sound: one SDL audio stream carrying the built-in
// synthesizer and the beep, and the game's MIDI output, which is an external
// ALSA sequencer port when there is a fitting one and the built-in
// synthesizer otherwise.
//
// Everything slow (the sequencer, opening the audio device, loading the
// SoundFont) happens on a thread of its own, started by the constructor.
// device_count() waits only for the choice of output, not for the SoundFont.
// After a few seconds of silence the device is closed, since SDL's audio
// thread wakes for every buffer even when paused; a keeper thread, started
// by the audio callback then, sleeps until the next note or beep, which
// waits in the mixer meanwhile, opens the device again and ends. The
// synthesizer lives on across closes.
#pragma once
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/midi.h"
#include "platform/sdl/alsa_seq.h"
#include "platform/sdl/mixer.h"

namespace topiary {

struct SoundConfig {
  PortSetting port;           // TOPIARY_MIDI_PORT
  std::string port_text;      // its value, for the message about a bad one
  bool use_sequencer = true;  // false: the built-in synthesizer or nothing
  std::string soundfont;      // empty: none found
  // Loading the SoundFont beside the window's first picture would hold that
  // picture up by several ms; nothing is played before the menus anyway.
  bool soundfont_after_first_picture = false;
  // Silence after which the audio device is closed until the next sound.
  static constexpr int kCloseAfterMs = 3000;
  int close_after_ms = kCloseAfterMs;  // 0: never closes
  // For tests: called on the keeper thread when a silence has decided it
  // to close the device, just before it does.
  std::function<void()> closing;
  // What the window program uses; the SoundFont after the first picture.
  static SoundConfig from_environment();
};

class SoundOutput : public MidiOut {
 public:
  explicit SoundOutput(SoundConfig config);
  ~SoundOutput() override;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // --- MidiOut, game thread ---
  int device_count() override;  // 1 with an external port or the built-in synthesizer, else 0
  bool open_default() override;
  void send_short(uint32_t message) override;
  void close() override;

  // Any thread; silent without an audio device.
  void beep();
  // The window thread, after each present: lets the SoundFont load.
  void picture_shown();

  enum class Route { undecided, none, external, builtin };
  // Waits up to `timeout_ms` for the choice; undecided if it has not come.
  Route route(int timeout_ms = kChoiceWaitMs);
  // Waits up to `timeout_ms` for start-up to finish, SoundFont included.
  bool wait_until_started(int timeout_ms);
  bool has_audio_device();  // after start-up; also while closed for silence
  int sample_rate();        // of the audio device; 0 without one
  // Whether the device is open now (or still closing), and how often it
  // has been opened.
  bool device_open() const { return closes_.load(std::memory_order_acquire) < times_opened(); }
  int times_opened() const { return opens_.load(std::memory_order_acquire); }
  // Nothing sent waits for the audio callback any more.
  bool all_played();

  // Requested of the audio device, see docs/design.md (Sound).
  static constexpr int kRate = 48000, kBufferFrames = 256;
  // How long the game's MOPEN may wait for the choice of output.
  static constexpr int kChoiceWaitMs = 500;
  // The SoundFont loads this long after the choice at the latest.
  static constexpr int kPictureWaitMs = 1000;

 private:
  void start_up();
  void choose_external();
  void open_audio();
  bool open_device(int rate, bool rate_may_change);
  void close_device();
  void start_keeper();
  void keep_closed();
  void want_device();
  void decide(Route r);
  bool stopping();
  static void SDLCALL callback(void* self, Uint8* stream, int bytes);

  SoundConfig config_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Route decided_ = Route::undecided;  // under mutex_
  bool started_ = false;              // under mutex_
  bool stopping_ = false;             // under mutex_
  bool has_device_ = false;           // under mutex_
  bool wanted_ = false;               // under mutex_: open the device again
  std::atomic<bool> picture_shown_{false};  // set under mutex_
  std::atomic<Route> route_{Route::undecided};
  bool opened_ = false, asked_ = false;  // game thread

  // Written by the start-up thread before route_ / mixer_ publish them.
  std::unique_ptr<SeqOutput> seq_;
  bool audio_subsystem_ = false;
  // Opened by the start-up thread, after that closed and opened only by
  // the keeper, of which there is one at a time.
  SDL_AudioDeviceID device_ = 0;
  std::atomic<bool> open_{false};  // false from the start of a close on
  // Both sides of a close racing a send step on this one counter, in one
  // order: whichever steps second sees what the first did before it.
  std::atomic<unsigned> handoff_{0};
  std::atomic<int> opens_{0}, closes_{0};
  std::thread keeper_;                    // under mutex_
  std::atomic<bool> keeper_busy_{true};  // set under mutex_; true until start-up ends
  std::unique_ptr<AudioMixer> mixer_owned_;
  std::atomic<AudioMixer*> mixer_{nullptr};

  std::thread thread_;
};

}  // namespace topiary
