#include "platform/sdl/sound.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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
  if (device_) SDL_CloseAudioDevice(device_);  // the callback has stopped after this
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
  const bool builtin = !seq_ && config_.port.kind != PortSetting::none && device_ != 0 && !config_.soundfont.empty();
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
  } else if (!seq_ && device_ != 0 && config_.port.kind != PortSetting::none && config_.soundfont.empty()) {
    std::fprintf(stderr,
                 "topiary-run: no General MIDI SoundFont found (Debian package timgm6mb-soundfont); "
                 "the bounces make no sound\n");
  }
  std::lock_guard lock(mutex_);
  started_ = true;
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
  SDL_AudioSpec want{}, got{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = callback;
  want.userdata = this;
  // The synthesizer renders at whatever rate the device runs at, so SDL
  // need not resample; the format and channels SDL converts for us.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) return;
  mixer_owned_ = std::make_unique<AudioMixer>(got.freq);
  mixer_.store(mixer_owned_.get(), std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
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
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  static_cast<SoundOutput*>(self)->mixer_owned_->render(out, frames);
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
  return started_ && device_ != 0;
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
  if (AudioMixer* m = mixer_.load(std::memory_order_acquire)) m->beep();
}

}  // namespace topiary
