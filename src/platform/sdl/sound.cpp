#include "platform/sdl/sound.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/sdl/soundfont.h"

namespace topiary {
namespace {

// The value as it may safely be echoed to a terminal.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

SoundConfig SoundConfig::from_environment() {
  SoundConfig c;
  const char* port = std::getenv("TOPIARY_MIDI_PORT");
  c.port = parse_port_setting(port);
  if (port) c.port_text = port;
  c.soundfont = find_soundfont(DataDirs::from_environment());
  c.soundfont_after_first_picture = true;
  return c;
}

SoundOutput::SoundOutput(SoundConfig config) : config_(std::move(config)) {
  silence_alsa_errors();
  // Hints are set here, on the thread that owns SDL, not on the start-up one.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Topiary-Run");
  thread_ = std::thread([this] {
    // Stop signals belong to the window thread, also for SDL's audio thread,
    // which starts from this one.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    start_up();
    SDL_TLSCleanup();  // SDL frees a thread's error buffer only for its own threads
  });
}

SoundOutput::~SoundOutput() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;  // a SoundFont not loaded yet need not be
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::thread keeper;
  {
    std::lock_guard lock(mutex_);
    keeper = std::move(keeper_);  // no new one starts once stopping
  }
  if (keeper.joinable()) keeper.join();
  if (device_) close_device();  // the callback has stopped after this
  if (audio_subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ------------------------------------------------------------ start-up thread

void SoundOutput::start_up() {
  if (config_.port.kind == PortSetting::invalid)
    std::fprintf(stderr,
                 "topiary-run: TOPIARY_MIDI_PORT=\"%s\" is neither client:port (two numbers, as \"aconnect -o\" "
                 "lists them) nor none; choosing the output as if it were not set\n",
                 printable(config_.port_text).c_str());
  if (config_.port.kind != PortSetting::none && config_.use_sequencer) choose_external();
  if (seq_) decide(Route::external);
  open_audio();
  // device_ is the keeper's from here on, once a silence has started one.
  const bool device = device_ != 0;
  const bool builtin = !seq_ && config_.port.kind != PortSetting::none && device && !config_.soundfont.empty();
  if (!seq_) decide(builtin ? Route::builtin : Route::none);
  if (builtin && config_.soundfont_after_first_picture) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kPictureWaitMs), [&] { return picture_shown_ || stopping_; });
  }
  if (builtin && !stopping()) {
    std::unique_ptr<Synth> synth = Synth::load(config_.soundfont, mixer_owned_->sample_rate());
    if (synth)
      mixer_owned_->install_synth(std::move(synth));
    else
      std::fprintf(stderr, "topiary-run: cannot load the SoundFont %s; the bounces make no sound\n",
                   config_.soundfont.c_str());
  } else if (!seq_ && device && config_.port.kind != PortSetting::none && config_.soundfont.empty()) {
    std::fprintf(stderr,
                 "topiary-run: no General MIDI SoundFont found (Debian package timgm6mb-soundfont); "
                 "the bounces make no sound\n");
  }
  std::lock_guard lock(mutex_);
  has_device_ = device;
  started_ = true;
  keeper_busy_.store(config_.close_after_ms <= 0, std::memory_order_release);  // the callback may close it now
  changed_.notify_all();
}

void SoundOutput::choose_external() {
  std::unique_ptr<SeqOutput> seq = SeqOutput::open();
  const bool asked = config_.port.kind == PortSetting::address;
  if (!seq) {
    if (asked)
      std::fprintf(stderr,
                   "topiary-run: TOPIARY_MIDI_PORT=%d:%d, but there is no ALSA sequencer; choosing the output as "
                   "if it were not set\n",
                   config_.port.port.client, config_.port.port.port);
    return;
  }
  if (asked) {
    if (seq->connect(config_.port.port)) {
      seq_ = std::move(seq);
      return;
    }
    std::fprintf(stderr,
                 "topiary-run: TOPIARY_MIDI_PORT=%d:%d: no such ALSA sequencer port to write to "
                 "(\"aconnect -o\" lists them); choosing the output as if it were not set\n",
                 config_.port.port.client, config_.port.port.port);
  }
  std::optional<SeqAddress> port = choose_port(seq->ports(), seq->client());
  if (port && seq->connect(*port)) seq_ = std::move(seq);
}

void SoundOutput::open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;  // no sound system: silence
  audio_subsystem_ = true;
  // The synthesizer renders at whatever rate the device runs at, so SDL
  // need not resample; the format and channels SDL converts for us.
  if (open_device(kRate, true)) return;
  // Nothing to play on: without the subsystem SDL's ALSA driver does not
  // wake ten times a second to watch for new cards.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_subsystem_ = false;
}

bool SoundOutput::open_device(int rate, bool rate_may_change) {
  SDL_AudioSpec want{}, got{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, rate_may_change ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
  if (!device_) return false;
  if (!mixer_owned_) {
    mixer_owned_ = std::make_unique<AudioMixer>(got.freq);
    mixer_.store(mixer_owned_.get(), std::memory_order_release);
  }
  mixer_owned_->reset_quiet();
  opens_.fetch_add(1, std::memory_order_release);
  open_.store(true, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SoundOutput::close_device() {
  open_.store(false, std::memory_order_relaxed);
  // Pairs with want_device's step: a message sent while this closes is
  // either seen by the sender as closed, or found in the mixer afterwards
  // by the keeper. (A read-modify-write, not a fence, which
  // ThreadSanitizer cannot follow.)
  handoff_.fetch_add(1, std::memory_order_acq_rel);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  closes_.fetch_add(1, std::memory_order_release);
}

// The audio callback, after a silence: starts the keeper. Only then, so
// the stream has one thread at a time, SDL's while it plays and the
// keeper's while it is closed; it happens once per silence, never while a
// sound plays.
void SoundOutput::start_keeper() {
  std::unique_lock lock(mutex_, std::try_to_lock);  // never waits in the callback
  if (!lock.owns_lock() || stopping_ || keeper_busy_.load(std::memory_order_relaxed)) return;
  keeper_busy_.store(true, std::memory_order_relaxed);
  if (keeper_.joinable()) keeper_.join();  // the last one, which had finished
  try {
    keeper_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "topiary-sound");  // not SDL's audio thread's name, which it inherits
      keep_closed();
      SDL_TLSCleanup();
    });
  } catch (const std::system_error&) {
    keeper_busy_.store(false, std::memory_order_relaxed);  // the next buffer tries again
  }
}

// The keeper: closes the device, sleeps without a timeout until something
// is to be played, opens it again and ends. Its signals are blocked, as it
// starts from SDL's audio thread, which started from this output's threads.
void SoundOutput::keep_closed() {
  AudioMixer* mixer = mixer_owned_.get();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (device_) {
      // Asked for since the callback decided: the device stays.
      if (mixer->quiet_ms() < config_.close_after_ms || mixer->sounding() || mixer->has_unplayed()) break;
      lock.unlock();
      if (config_.closing) config_.closing();
      close_device();
      lock.lock();
      continue;
    }
    // Also what the last buffers before the close took or still sounded.
    changed_.wait(lock, [&] { return stopping_ || wanted_ || mixer->has_unplayed() || mixer->sounding(); });
    if (stopping_) break;
    lock.unlock();
    // At the mixer's rate, so the synthesizer it holds stays right; SDL
    // converts if the device would rather run at another.
    if (!open_device(mixer->sample_rate(), false)) {
      mixer->discard();  // the device has gone: silence, and a try at the next sound
    }
    lock.lock();
    wanted_ = false;
    if (device_) break;
  }
  wanted_ = false;
  keeper_busy_.store(false, std::memory_order_relaxed);
}

bool SoundOutput::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void SoundOutput::decide(Route r) {
  route_.store(r, std::memory_order_release);
  std::lock_guard lock(mutex_);
  decided_ = r;
  changed_.notify_all();
}

void SDLCALL SoundOutput::callback(void* self, Uint8* stream, int bytes) {
  auto* out = static_cast<SoundOutput*>(self);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  AudioMixer& mixer = *out->mixer_owned_;
  mixer.render(reinterpret_cast<float*>(stream), frames);
  if (!out->keeper_busy_.load(std::memory_order_acquire) && mixer.quiet_ms() >= out->config_.close_after_ms &&
      !mixer.has_unplayed())
    out->start_keeper();
}

// ------------------------------------------------------------ other threads

SoundOutput::Route SoundOutput::route(int timeout_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return decided_ != Route::undecided; });
  return decided_;
}

bool SoundOutput::wait_until_started(int timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return started_; });
}

bool SoundOutput::has_audio_device() {
  std::lock_guard lock(mutex_);
  return started_ && has_device_;
}

bool SoundOutput::all_played() {
  AudioMixer* m = mixer_.load(std::memory_order_acquire);
  return !m || !m->has_unplayed();
}

// After something was handed to the mixer: a closed device opens again.
void SoundOutput::want_device() {
  handoff_.fetch_add(1, std::memory_order_acq_rel);
  if (open_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  wanted_ = true;
  changed_.notify_all();
}

int SoundOutput::sample_rate() {
  AudioMixer* m = mixer_.load(std::memory_order_acquire);
  return m ? m->sample_rate() : 0;
}

int SoundOutput::device_count() {
  // Waits once: a second question (open_default's) gets the answer as it
  // stands, so a sound server that does not answer costs MOPEN 500 ms, not 1 s.
  const Route r = route(asked_ ? 0 : kChoiceWaitMs);
  asked_ = true;
  switch (r) {
    case Route::external:
    case Route::builtin:
      return 1;
    case Route::none:
      return 0;
    case Route::undecided:
      break;
  }
  // Start-up is slow today (a sound server not answering): count on the
  // built-in synthesizer if it can be had; notes before it is ready go
  // nowhere, as to an output that failed to open.
  return config_.port.kind != PortSetting::none && !config_.soundfont.empty() ? 1 : 0;
}

bool SoundOutput::open_default() {
  opened_ = device_count() > 0;
  return opened_;
}

void SoundOutput::send_short(uint32_t message) {
  if (!opened_) return;
  switch (route_.load(std::memory_order_acquire)) {
    case Route::external:
      seq_->send(message);
      break;
    case Route::builtin:
      mixer_.load(std::memory_order_acquire)->send(message);
      want_device();
      break;
    default:
      break;
  }
}

void SoundOutput::close() { opened_ = false; }

void SoundOutput::picture_shown() {
  if (picture_shown_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  picture_shown_ = true;
  changed_.notify_all();
}

void SoundOutput::beep() {
  if (AudioMixer* m = mixer_.load(std::memory_order_acquire)) {
    m->beep();
    want_device();
  }
}

}  // namespace topiary
