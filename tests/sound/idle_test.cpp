// The sound stream at rest: after a silence the audio device closes (SDL's
// audio thread would otherwise wake for every buffer), and the next note or
// beep opens it again and still sounds, at its pitch, with its end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "disk_audio.h"
#include "sound/audio_device.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "sound/synth.h"
#include "signal.h"

using namespace topiary;
using namespace topiary::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kWallStart = 0x7F3C90, kWallEnd = 0x003C90;      // MON(0), key 60
constexpr uint32_t kStone8Start = 0x7F4890, kStone8End = 0x004890;  // MON(12), key 72

// What MON does.
void bounce(WindowSound& out, uint32_t start, uint32_t end) {
  out.send_short(start);
  std::this_thread::sleep_for(1ms);
  out.send_short(end);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// SDL's stream, keeping a copy of what the sound output's callback filled
// since the device last opened. The file alone cannot tell when the note
// began: it also holds the silence SDL writes while a device that has just
// opened is still paused, as long as the opening thread takes to start it.
struct Filled {
  std::mutex mutex;
  std::vector<float> stereo;  // the first second after the opening
  int rate = 0;
};

class RecordingAudio : public AudioDevice, AudioSource {
 public:
  explicit RecordingAudio(std::shared_ptr<Filled> filled) : real_(make_sdl_audio()), filled_(std::move(filled)) {}
  bool start() override { return real_->start(); }
  void stop() override { real_->stop(); }
  int open(int rate, bool rate_may_change, AudioSource& source) override {
    source_ = &source;
    const int got = real_->open(rate, rate_may_change, *this);
    std::lock_guard lock(filled_->mutex);
    filled_->stereo.clear();
    filled_->rate = got;
    return got;
  }
  void play() override { real_->play(); }
  int buffer_frames() const override { return real_->buffer_frames(); }
  void close() override { real_->close(); }
  void thread_ends() override { real_->thread_ends(); }
  void fill(float* stereo, int frames) override {
    source_->fill(stereo, frames);
    std::lock_guard lock(filled_->mutex);
    if (filled_->stereo.size() < 2 * static_cast<size_t>(filled_->rate))
      filled_->stereo.insert(filled_->stereo.end(), stereo, stereo + 2 * frames);
  }

 private:
  std::unique_ptr<AudioDevice> real_;
  std::shared_ptr<Filled> filled_;
  AudioSource* source_ = nullptr;
};

// A note sounds about 1.1 s and its reverb a little longer; one whose end
// was lost would hold the device open for about 18 s.
constexpr auto kNoteAndSilence = 3s;

using SilentDevice = DiskAudio;

TEST_F(SilentDevice, ClosesAfterASilenceAndTheNextSoundOpensItAtItsPitch) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  SoundConfig c = builtin_only(font);
  c.close_after_ms = 300;
  auto filled = std::make_shared<Filled>();
  c.audio = [filled] { return std::make_unique<RecordingAudio>(filled); };
  const struct {
    const char* what;
    std::function<void(WindowSound&)> ask;
    double hz;
  } cases[] = {
      {"wall bounce", [](WindowSound& o) { bounce(o, kWallStart, kWallEnd); }, 261.63},
      {"stone 8", [](WindowSound& o) { bounce(o, kStone8Start, kStone8End); }, 523.25},
      {"beep", [](WindowSound& o) { o.beep(); }, 880.0},
      {"wall bounce again", [](WindowSound& o) { bounce(o, kWallStart, kWallEnd); }, 261.63},
  };
  testing::internal::CaptureStderr();
  {
    WindowSound out(c);
    ASSERT_TRUE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    const int rate = out.sample_rate();
    ASSERT_GT(rate, 0);
    EXPECT_TRUE(wait_for([&] { return !out.device_open(); }, kNoteAndSilence)) << "open through a silence";
    EXPECT_TRUE(out.has_audio_device());  // closed for now, not gone
    // The stream has stopped: the file no longer grows.
    const auto size = std::filesystem::file_size(file);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(std::filesystem::file_size(file), size);

    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_FALSE(out.device_open());
      const int opened = out.times_opened();
      k.ask(out);
      ASSERT_TRUE(wait_for([&] { return out.all_played(); }, 1000ms)) << "left waiting for a closed device";
      EXPECT_EQ(out.times_opened(), opened + 1);
      ASSERT_TRUE(wait_for([&] { return !out.device_open(); }, kNoteAndSilence)) << "a note rings on";
      // SDL's disk driver begins its file afresh at each opening.
      const std::vector<float> s = written();
      const long at = onset(s, 0.02);
      ASSERT_GE(at, 0) << "silent, in " << s.size() / 2 << " frames";
      {
        // Played from the first buffer the device asked for.
        std::lock_guard lock(filled->mutex);
        const long first = onset(filled->stereo, 1e-3);
        EXPECT_GE(first, 0) << "silent, in the " << filled->stereo.size() / 2 << " frames filled";
        EXPECT_LT(first, out.buffer_frames()) << "not in the first buffer after opening";
      }
      const double from = double(at) / rate;
      EXPECT_NEAR(fundamental_hz({s, rate, from + 0.01, from + 0.1}), k.hz, k.hz * 0.01);
      EXPECT_LT(rms({s, rate, double(s.size() / 2) / rate - 0.1, double(s.size() / 2) / rate}), 1e-5)
          << "still sounding when the device closed";
    }
  }
  EXPECT_EQ(our_lines(testing::internal::GetCapturedStderr()), "");
}

// A close (the window's, or a stop signal's) between a note's start and
// its end: close ends it, so the device closes after the note's decay
// instead of ringing on.
TEST_F(SilentDevice, CloseEndsANoteCutShort) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  SoundConfig c = builtin_only(font);
  c.close_after_ms = 300;
  WindowSound out(c);
  ASSERT_TRUE(out.open_default());
  ASSERT_TRUE(out.wait_until_started(5000));
  out.send_short(kStone8Start);
  ASSERT_TRUE(wait_for([&] { return out.all_played(); }, 1000ms));
  out.close();
  EXPECT_TRUE(wait_for([&] { return out.all_played(); }, 1000ms)) << "the ending waits";
  EXPECT_TRUE(wait_for([&] { return !out.device_open(); }, kNoteAndSilence)) << "the note rings on";
  // Closed, the output sends nothing more.
  const int opened = out.times_opened();
  out.send_short(kStone8Start);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(out.times_opened(), opened);
}

// The narrowest moment: the note is sent after the sound thread has decided
// to close, while the device still counts as open, so the sender does not
// ask for it; it must be found waiting once the device has closed.
TEST_F(SilentDevice, ANoteSentAsTheDeviceClosesIsPlayedOnceItOpensAgain) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  std::mutex m;
  std::condition_variable cv;
  bool closing = false, sent = false;
  SoundConfig c = builtin_only(font);
  c.close_after_ms = 200;
  c.closing = [&] {
    std::unique_lock lock(m);
    if (sent) return;  // only the first close
    closing = true;
    cv.notify_all();
    cv.wait_for(lock, 5s, [&] { return sent; });  // bounded: a failed test must not hang
  };
  int rate = 0;
  {
    WindowSound out(c);
    ASSERT_TRUE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    rate = out.sample_rate();
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, 3s, [&] { return closing; }));
      EXPECT_TRUE(out.device_open());
      bounce(out, kStone8Start, kStone8End);
      sent = true;
      cv.notify_all();
    }
    EXPECT_TRUE(wait_for([&] { return out.times_opened() == 2; }, 1000ms)) << "not opened again";
    EXPECT_TRUE(wait_for([&] { return out.all_played(); }, 1000ms)) << "left waiting for a closed device";
    EXPECT_TRUE(wait_for([&] { return !out.device_open(); }, kNoteAndSilence)) << "a note rings on";
  }
  const std::vector<float> s = written();
  const long at = onset(s, 0.02);
  ASSERT_GE(at, 0) << "silent";
  const double from = double(at) / rate;
  EXPECT_NEAR(fundamental_hz({s, rate, from + 0.01, from + 0.11}), 523.25, 5.2);
}

// Two threads ask, as the game's and the window's do, often just as the
// device closes; every request is played, the device closes again at the
// end, so no note was left without its end, and nothing is printed.
TEST(SilentDeviceRaces, EveryRequestAroundACloseIsPlayedAndNotesKeepTheirEnds) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundConfig c = builtin_only(font);
  c.close_after_ms = 20;
  testing::internal::CaptureStderr();
  {
    WindowSound out(c);
    ASSERT_TRUE(out.open_default());
    ASSERT_TRUE(out.wait_until_started(5000));
    ASSERT_TRUE(out.has_audio_device());
    std::atomic<int> unplayed_beeps{0};
    std::thread window([&] {
      std::mt19937 random(2);
      for (int i = 0; i < 40; ++i) {
        // Half of them the moment the device is seen closing.
        if (i % 2 == 0) wait_for([&] { return !out.device_open(); }, 300ms);
        out.beep();
        if (!wait_for([&] { return out.all_played(); }, 1000ms)) ++unplayed_beeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 160));
      }
    });
    std::mt19937 random(1);
    for (int i = 0; i < 4; ++i) {
      wait_for([&] { return !out.device_open(); }, kNoteAndSilence);
      if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      bounce(out, i % 2 ? kWallStart : kStone8Start, i % 2 ? kWallEnd : kStone8End);
      EXPECT_TRUE(wait_for([&] { return out.all_played(); }, 1000ms)) << "bounce " << i << " left waiting";
    }
    window.join();
    EXPECT_EQ(unplayed_beeps, 0);
    EXPECT_GE(out.times_opened(), 5) << "the device hardly closed: the races were not tried";
    EXPECT_TRUE(wait_for([&] { return !out.device_open(); }, kNoteAndSilence)) << "a note rings on";
    EXPECT_TRUE(out.all_played());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unsetenv("SDL_AUDIODRIVER");
}

// ------------------------------------------------------------ the mixer's silence

class MixerSilence : public ::testing::Test {
 protected:
  static constexpr int kRate = 48000, kBuffer = 256;
  void SetUp() override {
    const std::string font = installed_soundfont();
    if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
    std::unique_ptr<Synth> synth = Synth::load(font, kRate);
    ASSERT_NE(synth, nullptr);
    mixer.install_synth(std::move(synth));
  }
  void render_until(double seconds) {
    while (static_cast<double>(out.size() / 2) < seconds * kRate) {
      const size_t at = out.size();
      out.resize(at + 2 * kBuffer);
      mixer.render(out.data() + at, kBuffer);
    }
  }
  double now() const { return double(out.size() / 2) / kRate; }

  AudioMixer mixer{kRate};
  std::vector<float> out;
};

TEST_F(MixerSilence, QuietOnlyOnceTheNoteHasDiedAwayAndNoBeepSounds) {
  render_until(0.5);
  EXPECT_NEAR(mixer.quiet_ms(), 500, 6);
  mixer.send(kWallStart);
  mixer.send(kWallEnd);
  EXPECT_TRUE(mixer.has_unplayed());
  render_until(0.51);
  EXPECT_FALSE(mixer.has_unplayed());
  render_until(1.0);
  EXPECT_EQ(mixer.quiet_ms(), 0) << "the piano is still decaying";
  render_until(3.0);
  // The note's voices end about 1.05 s after it started, the reverb tail
  // 0.2 s later: quiet from about 1.75 s on.
  EXPECT_GT(mixer.quiet_ms(), 800);
  EXPECT_LT(mixer.quiet_ms(), 1500);
  mixer.beep();
  EXPECT_TRUE(mixer.has_unplayed());
  render_until(3.1);
  EXPECT_EQ(mixer.quiet_ms(), 0) << "the beep sounds";
  render_until(3.5);
  EXPECT_NEAR(mixer.quiet_ms(), 500 - BeepTone::kToneMs, 12);
}

TEST_F(MixerSilence, TheSynthesizerStopsOnlyWhenItsOutputIsInaudible) {
  render_until(0.1);
  mixer.send(kStone8Start);
  mixer.send(kStone8End);
  render_until(4.0);
  // The last frame FluidSynth rendered: from there on the stream is zeros.
  size_t last = out.size() / 2;
  while (last > 0 && out[2 * (last - 1)] == 0.0f && out[2 * last - 1] == 0.0f) --last;
  ASSERT_GT(last, static_cast<size_t>(0.2 * kRate)) << "the note never sounded";
  EXPECT_LT(double(last) / kRate, 2.0) << "rendering went on long after the note";
  EXPECT_LT(peak({out, kRate, double(last) / kRate - 0.05, double(last) / kRate}), 1e-5)  // -100 dB
      << "cut off while audible";
  // And a note after the pause sounds as the first did.
  const double second = now();
  mixer.send(kStone8Start);
  mixer.send(kStone8End);
  render_until(second + 0.5);
  EXPECT_NEAR(fundamental_hz({out, kRate, second + 0.01, second + 0.11}), 523.25, 5.2);
  EXPECT_NEAR(rms({out, kRate, second, second + 0.1}), rms({out, kRate, 0.1, 0.2}), 0.002);
}

TEST(MixerDiscard, ADeviceThatWillNotOpenLeavesNothingWaiting) {
  AudioMixer mixer(48000);
  mixer.send(kWallStart);
  mixer.send(kWallEnd);
  mixer.beep();
  EXPECT_TRUE(mixer.has_unplayed());
  mixer.discard();
  EXPECT_FALSE(mixer.has_unplayed());
  std::vector<float> out(2 * 4800, 1.0f);
  mixer.render(out.data(), 4800);
  EXPECT_EQ(peak({out, 48000, 0, 0.1}), 0.0) << "the discarded beep sounded";
}

}  // namespace
