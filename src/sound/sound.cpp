#include "sound/sound.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sound/soundfont.h"
#include "machine/stop_signals.h"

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
  c.soundfonts = find_soundfonts(DataDirs::from_environment());
  c.soundfont_after_first_picture = true;
  return c;
}

WindowSound::WindowSound(SoundConfig config)
    : config_(std::move(config)), audio_(config_.audio ? config_.audio() : make_sdl_audio()) {
  silence_alsa_errors();
  thread_ = std::thread([this] { run(); });
}

WindowSound::~WindowSound() {
  close();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;  // a SoundFont not loaded yet need not be
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  if (device_) close_device();  // the callback has stopped after this
  if (audio_started_) audio_->stop();
}

// ------------------------------------------------------------ the sound thread

void WindowSound::run() {
  pthread_setname_np(pthread_self(), "topiary-sound");
  // Also for the stream's thread, which starts from this one.
  block_stop_signals();
  start_up();
  if (device_) serve();
  audio_->thread_ends();
}

void WindowSound::start_up() {
  if (config_.port.kind == PortSetting::invalid)
    std::fprintf(stderr,
                 "topiary-run: TOPIARY_MIDI_PORT=\"%s\" is neither client:port (two numbers, as \"aconnect -o\" "
                 "lists them) nor none; choosing the output as if it were not set\n",
                 printable(config_.port_text).c_str());
  if (config_.port.kind == PortSetting::out_of_range)
    std::fprintf(stderr,
                 "topiary-run: TOPIARY_MIDI_PORT=\"%s\": the client and port numbers go from 0 to %d; choosing "
                 "the output as if it were not set\n",
                 printable(config_.port_text).c_str(), kHighestSeqNumber);
  if (config_.port.kind != PortSetting::none && config_.use_sequencer) choose_external();
  if (seq_) decide(Route::external);
  open_audio();
  const bool wanted = !seq_ && config_.port.kind != PortSetting::none;
  const bool builtin = wanted && device_ && !config_.soundfonts.empty();
  if (!seq_) decide(builtin ? Route::builtin : Route::none);
  if (builtin && config_.soundfont_after_first_picture) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kPictureWaitMs), [&] { return picture_shown_ || stopping_; });
  }
  if (builtin && !stopping()) {
    load_soundfont();
  } else if (wanted && !builtin) {
    if (device_)
      std::fprintf(stderr, "topiary-run: no General MIDI SoundFont found (Debian package timgm6mb-soundfont)\n");
    say_silent();
  }
  std::lock_guard lock(mutex_);
  has_device_ = device_;
  started_ = true;
  changed_.notify_all();
}

// The first SoundFont of the search that loads; a damaged one before it is
// named, and so is the one that plays instead.
void WindowSound::load_soundfont() {
  bool failed = false;
  for (const std::string& file : config_.soundfonts) {
    if (stopping()) return;
    if (std::unique_ptr<Synth> synth = Synth::load(file, mixer_owned_->sample_rate())) {
      mixer_owned_->install_synth(std::move(synth));
      if (failed) std::fprintf(stderr, "topiary-run: playing the SoundFont %s instead\n", file.c_str());
      return;
    }
    std::fprintf(stderr, "topiary-run: cannot load the SoundFont %s: not a SoundFont, or damaged\n", file.c_str());
    failed = true;
  }
  // Nothing to play the notes: they are not sent at all, so they do not
  // open the audio device for silence.
  decide(Route::none);
  say_silent();
}

void WindowSound::say_silent() {
  std::fprintf(stderr,
               "topiary-run: no MIDI output could be opened, so the game plays silently; the Sound section of the "
               "README tells how to get sound\n");
}

void WindowSound::choose_external() {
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

void WindowSound::open_audio() {
  if (!audio_->start()) return;  // no sound system: silence
  audio_started_ = true;
  // The synthesizer renders at whatever rate the device runs at, so the
  // stream need not resample.
  if (open_device(kRate, true)) return;
  // Nothing to play on: without the subsystem SDL's ALSA driver does not
  // wake ten times a second to watch for new cards.
  audio_->stop();
  audio_started_ = false;
}

bool WindowSound::open_device(int rate, bool rate_may_change) {
  const int got = audio_->open(rate, rate_may_change, stream_);
  if (got == 0) return false;
  if (!mixer_owned_) {
    mixer_owned_ = std::make_unique<AudioMixer>(got);
    mixer_.store(mixer_owned_.get(), std::memory_order_release);
  }
  mixer_owned_->reset_quiet();
  close_asked_.store(false, std::memory_order_relaxed);
  buffer_frames_.store(audio_->buffer_frames(), std::memory_order_relaxed);
  device_ = true;
  opens_.fetch_add(1, std::memory_order_release);
  open_.store(true, std::memory_order_release);
  audio_->play();
  return true;
}

void WindowSound::close_device() {
  open_.store(false, std::memory_order_relaxed);
  // Pairs with want_device's step: a message sent while this closes is
  // either seen by the sender as closed, or found in the mixer afterwards
  // by the sound thread. (A read-modify-write, not a fence, which
  // ThreadSanitizer cannot follow.)
  handoff_.fetch_add(1, std::memory_order_acq_rel);
  audio_->close();
  device_ = false;
  closes_.fetch_add(1, std::memory_order_release);
}

// Until the output ends: closes the device when the callback has found a
// silence long enough, and opens it again when something is to be played.
void WindowSound::serve() {
  AudioMixer* mixer = mixer_owned_.get();
  std::unique_lock lock(mutex_);
  for (;;) {
    // Closed: also what the last buffers before the close took or still sounded.
    changed_.wait(lock, [&] {
      return stopping_ || (device_ ? close_asked_.load(std::memory_order_relaxed)
                                   : wanted_ || mixer->has_unplayed() || mixer->sounding());
    });
    if (stopping_) return;
    if (device_) {
      close_asked_.store(false, std::memory_order_relaxed);
      // Asked for since the callback found the silence: the device stays.
      if (mixer->quiet_ms() < config_.close_after_ms || mixer->sounding() || mixer->has_unplayed()) continue;
      lock.unlock();
      if (config_.closing) config_.closing();
      close_device();
      lock.lock();
      continue;
    }
    wanted_ = false;
    lock.unlock();
    // At the mixer's rate, so the synthesizer it holds stays right; the
    // stream converts if the device would rather run at another.
    if (!open_device(mixer->sample_rate(), false)) mixer->discard();  // gone: silence, and a try at the next sound
    lock.lock();
    // Whatever asked while it opened waits in the mixer for the open device.
    wanted_ = false;
  }
}

bool WindowSound::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void WindowSound::decide(Route r) {
  route_.store(r, std::memory_order_release);
  std::lock_guard lock(mutex_);
  decided_ = r;
  changed_.notify_all();
}

// The stream's thread: mixes, and never waits. A silence long enough is
// handed to the sound thread, if its lock is free now; else the next
// buffer tries again.
void WindowSound::fill(float* stereo, int frames) {
  AudioMixer& mixer = *mixer_.load(std::memory_order_acquire);
  mixer.render(stereo, frames);
  if (config_.close_after_ms <= 0 || close_asked_.load(std::memory_order_relaxed) ||
      mixer.quiet_ms() < config_.close_after_ms || mixer.has_unplayed())
    return;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  close_asked_.store(true, std::memory_order_relaxed);
  changed_.notify_all();
}

// ------------------------------------------------------------ other threads

WindowSound::Route WindowSound::route(int timeout_ms) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return decided_ != Route::undecided; });
  return decided_;
}

bool WindowSound::wait_until_started(int timeout_ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return started_; });
}

bool WindowSound::has_audio_device() {
  std::lock_guard lock(mutex_);
  return started_ && has_device_;
}

bool WindowSound::all_played() {
  AudioMixer* m = mixer_.load(std::memory_order_acquire);
  return !m || !m->has_unplayed();
}

// After something was handed to the mixer: a closed device opens again.
void WindowSound::want_device() {
  handoff_.fetch_add(1, std::memory_order_acq_rel);
  if (open_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  wanted_ = true;
  changed_.notify_all();
}

int WindowSound::sample_rate() {
  AudioMixer* m = mixer_.load(std::memory_order_acquire);
  return m ? m->sample_rate() : 0;
}

int WindowSound::buffer_frames() { return buffer_frames_.load(std::memory_order_relaxed); }

int WindowSound::device_count() {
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
  return config_.port.kind != PortSetting::none && !config_.soundfonts.empty() ? 1 : 0;
}

bool WindowSound::open_default() {
  opened_ = device_count() > 0;
  return opened_;
}

void WindowSound::send_short(uint32_t message) {
  if (!opened_) return;
  held_.track(message);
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

void WindowSound::close() {
  if (!opened_) return;
  const std::vector<uint32_t> endings = held_.endings();
  switch (route_.load(std::memory_order_acquire)) {
    case Route::external:
      for (uint32_t m : endings) seq_->send(m);
      break;
    case Route::builtin:
      // Played by the next buffer. A device closed for silence has nothing
      // sounding, so it need not open for them.
      for (uint32_t m : endings) mixer_.load(std::memory_order_acquire)->send(m);
      break;
    default:
      break;
  }
  opened_ = false;
}

void WindowSound::picture_shown() {
  if (picture_shown_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  picture_shown_ = true;
  changed_.notify_all();
}

void WindowSound::beep() {
  if (AudioMixer* m = mixer_.load(std::memory_order_acquire)) {
    m->beep();
    want_device();
  }
}

}  // namespace topiary
