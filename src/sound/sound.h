// The window's sound output (the desktop's): one audio stream carrying the
// built-in synthesizer and the beep, and the game's MIDI output, which is an external
// ALSA sequencer port when there is a fitting one and the built-in
// synthesizer otherwise.
//
// One long-lived sound thread, started by the constructor, does everything
// slow: the sequencer, opening the audio device, loading the SoundFont.
// device_count() waits only for the choice of output, not for the SoundFont.
// After a few seconds of silence the audio callback asks the thread to close
// the device, since the stream's thread wakes for every buffer even when
// nothing sounds; the next note or beep waits in the mixer meanwhile and the
// thread opens the device again. The callback itself only mixes.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/held_notes.h"
#include "sound/alsa_seq.h"
#include "sound/audio_device.h"
#include "sound/mixer.h"
#include "machine/sound_out.h"

namespace topiary {

struct SoundConfig {
  PortSetting port;           // TOPIARY_MIDI_PORT
  std::string port_text;      // its value, for the message about a bad one
  bool use_sequencer = true;  // false: the built-in synthesizer or nothing
  // The SoundFonts found, in the order of the search: the first that loads
  // plays. Empty: none found.
  std::vector<std::string> soundfonts;
  // Loading the SoundFont beside the window's first picture would hold that
  // picture up by several ms; nothing is played before the menus anyway.
  bool soundfont_after_first_picture = false;
  // Silence after which the audio device is closed until the next sound.
  static constexpr int kCloseAfterMs = 3000;
  int close_after_ms = kCloseAfterMs;  // 0: never closes
  // For tests: called on the sound thread when a silence has decided it to
  // close the device, just before it does.
  std::function<void()> closing;
  // The stream to play on; null: SDL's audio.
  std::function<std::unique_ptr<AudioDevice>()> audio;
  // What the window program uses; the SoundFont after the first picture.
  static SoundConfig from_environment();
};

class WindowSound : public SoundOut {
 public:
  // On the thread that owns SDL (its audio hints are set here).
  explicit WindowSound(SoundConfig config);
  // Ends every note still sounding first.
  ~WindowSound() override;
  WindowSound(const WindowSound&) = delete;
  WindowSound& operator=(const WindowSound&) = delete;

  // --- SoundOut: the MIDI output, game thread ---
  int device_count() override;  // 1 with an external port or the built-in synthesizer, else 0
  bool open_default() override;
  void send_short(uint32_t message) override;
  // Ends every note still sounding, and sends "all notes off".
  void close() override;

  // --- SoundOut: the beep, and the window's pictures ---
  void beep() override;           // any thread; silent without an audio device
  void picture_shown() override;  // lets the SoundFont load

  enum class Route { undecided, none, external, builtin };
  // Waits up to `timeout_ms` for the choice; undecided if it has not come.
  // Builtin may still turn to none, when no SoundFont loads.
  Route route(int timeout_ms = kChoiceWaitMs);
  // Waits up to `timeout_ms` for start-up to finish, SoundFont included.
  bool wait_until_started(int timeout_ms);
  bool has_audio_device();  // after start-up; also while closed for silence
  int sample_rate();        // of the audio device; 0 without one
  int buffer_frames();      // of the audio device when it last opened; 0 without one
  // Whether the device is open now (or still closing), and how often it
  // has been opened.
  bool device_open() const { return closes_.load(std::memory_order_acquire) < times_opened(); }
  int times_opened() const { return opens_.load(std::memory_order_acquire); }
  // Nothing sent waits for the audio callback any more.
  bool all_played();

  static constexpr int kRate = AudioDevice::kRate, kBufferFrames = AudioDevice::kBufferFrames;
  // How long the game's MOPEN may wait for the choice of output.
  static constexpr int kChoiceWaitMs = 500;
  // The SoundFont loads this long after the choice at the latest.
  static constexpr int kPictureWaitMs = 1000;

 private:
  struct Stream : AudioSource {
    explicit Stream(WindowSound& output) : out(output) {}
    void fill(float* stereo, int frames) override { out.fill(stereo, frames); }
    WindowSound& out;
  };

  void run();
  void start_up();
  void load_soundfont();
  void choose_external();
  void open_audio();
  void serve();
  bool open_device(int rate, bool rate_may_change);
  void close_device();
  void want_device();
  void decide(Route r);
  bool stopping();
  void fill(float* stereo, int frames);
  static void say_silent();

  SoundConfig config_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Route decided_ = Route::undecided;  // under mutex_
  bool started_ = false;              // under mutex_
  bool stopping_ = false;             // under mutex_
  bool has_device_ = false;           // under mutex_
  bool wanted_ = false;               // under mutex_: open the device again
  // Set by the callback under mutex_ (taken only if free): a silence long
  // enough to close the device.
  std::atomic<bool> close_asked_{false};
  std::atomic<bool> picture_shown_{false};  // set under mutex_
  std::atomic<Route> route_{Route::undecided};
  bool opened_ = false, asked_ = false;  // game thread
  HeldNotes held_;                       // game thread

  // Written by the sound thread before route_ / mixer_ publish them.
  std::unique_ptr<SeqOutput> seq_;
  std::unique_ptr<AudioDevice> audio_;
  bool audio_started_ = false;
  // The sound thread's; from the start of a close on, open_ is false.
  bool device_ = false;
  std::atomic<bool> open_{false};
  std::atomic<int> buffer_frames_{0};
  // Both sides of a close racing a send step on this one counter, in one
  // order: whichever steps second sees what the first did before it.
  std::atomic<unsigned> handoff_{0};
  std::atomic<int> opens_{0}, closes_{0};
  std::unique_ptr<AudioMixer> mixer_owned_;
  std::atomic<AudioMixer*> mixer_{nullptr};
  Stream stream_{*this};

  std::thread thread_;
};

}  // namespace topiary
