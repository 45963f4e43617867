#include "sound/synth.h"

#include <fluidsynth.h>
#include <glib.h>

#include <mutex>

namespace topiary {

struct Synth::Parts {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~Parts() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

namespace {

// FluidSynth logs to stderr on its own (a missing preset, a bad file); the
// game says what matters once, in its own words.
void quiet_fluidsynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, nullptr, nullptr);
  });
}

void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A SoundFont that looks like one but is damaged (a truncated file) fails
// FluidSynth's own loader, which then hands it to libinstpatch's, which
// reports it through GLib's log as "CRITICAL". The caller says it in the
// game's words; GLib's default handler is kept off only for this load.
class QuietGlib {
 public:
  QuietGlib()
      : handler_(g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                   drop_message, nullptr)) {}
  ~QuietGlib() { g_log_remove_handler(nullptr, handler_); }
  QuietGlib(const QuietGlib&) = delete;
  QuietGlib& operator=(const QuietGlib&) = delete;

 private:
  guint handler_;
};

}  // namespace

Synth::Synth(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Synth::~Synth() = default;

std::unique_ptr<Synth> Synth::load(const std::string& soundfont, int sample_rate) {
  quiet_fluidsynth();
  // Checked first: handed anything else, FluidSynth tries its other loaders,
  // and one of them complains on stderr through GLib.
  if (!fluid_is_soundfont(soundfont.c_str())) return nullptr;
  auto parts = std::make_unique<Parts>();
  parts->settings = new_fluid_settings();
  if (!parts->settings) return nullptr;
  fluid_settings_setnum(parts->settings, "synth.sample-rate", sample_rate);
  fluid_settings_setnum(parts->settings, "synth.gain", kGain);
  // Only the sound stream's thread touches the synthesizer once loaded.
  fluid_settings_setint(parts->settings, "synth.threadsafe-api", 0);
  // Only the samples of the presets the channels start with: the game never
  // changes program. Half the time, and loading everything would start one
  // OpenMP thread per core that then stay for the whole run.
  fluid_settings_setint(parts->settings, "synth.dynamic-sample-loading", 1);
  parts->synth = new_fluid_synth(parts->settings);
  if (!parts->synth) return nullptr;
  QuietGlib quiet;
  if (fluid_synth_sfload(parts->synth, soundfont.c_str(), 1) == FLUID_FAILED) return nullptr;
  return std::unique_ptr<Synth>(new Synth(std::move(parts)));
}

void Synth::apply(uint32_t message) {
  fluid_synth_t* s = parts_->synth;
  const int status = static_cast<int>(message & 0xFF);
  const int channel = status & 0x0F;
  const int d1 = static_cast<int>((message >> 8) & 0x7F), d2 = static_cast<int>((message >> 16) & 0x7F);
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, channel, d1); break;
    case 0x90: d2 == 0 ? fluid_synth_noteoff(s, channel, d1) : fluid_synth_noteon(s, channel, d1, d2); break;
    case 0xA0: fluid_synth_key_pressure(s, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, channel, d1); break;
    case 0xE0: fluid_synth_pitch_bend(s, channel, d1 | d2 << 7); break;
    default: break;  // system messages: nothing a synthesizer plays
  }
}

bool Synth::active() const { return fluid_synth_get_active_voice_count(parts_->synth) > 0; }

void Synth::render(float* stereo, int frames) { fluid_synth_write_float(parts_->synth, frames, stereo, 0, 2, stereo, 1, 2); }

}  // namespace topiary
