// The sound stream rendered into buffers, as the audio callback renders it:
// the bounce notes of the built-in synthesizer, the beep, and silence.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/mixer.h"
#include "sound/soundfont.h"
#include "sound/synth.h"
#include "signal.h"

using namespace topiary;
using topiary::test::fundamental_hz;
using topiary::test::peak;
using topiary::test::rms;

namespace {

constexpr int kRate = 48000, kBuffer = 256;
constexpr uint32_t kWallStart = 0x7F3C90, kWallEnd = 0x003C90;  // key 60, what MON(0) sends
constexpr uint32_t kStone8Start = 0x7F4890, kStone8End = 0x004890;  // key 72, MON(12)

// Renders buffers of the callback's size until `seconds` of sound exist.
void render_until(AudioMixer& mixer, std::vector<float>& out, double seconds) {
  const size_t frames = static_cast<size_t>(seconds * mixer.sample_rate());
  while (out.size() / 2 < frames) {
    const size_t at = out.size();
    out.resize(at + 2 * kBuffer);
    mixer.render(out.data() + at, kBuffer);
  }
}

// ------------------------------------------------------------ beep, no synthesizer

TEST(Beep, A120MsToneOf880HzThenSilence) {
  AudioMixer mixer(kRate);
  std::vector<float> out;
  render_until(mixer, out, 0.1);
  mixer.beep();
  render_until(mixer, out, 0.5);
  EXPECT_EQ(peak({out, kRate, 0, 0.1}), 0.0);
  // It starts at the first buffer after the request.
  EXPECT_GT(rms({out, kRate, 0.1 + 0.005, 0.1 + double(kBuffer) / kRate}), 0.1);
  EXPECT_NEAR(fundamental_hz({out, kRate, 0.11, 0.2}), 880.0, 4.0);
  EXPECT_NEAR(peak({out, kRate, 0.1, 0.25}), BeepTone::kLevel, 0.01);
  EXPECT_GT(rms({out, kRate, 0.2, 0.22}), 0.15);  // still at full level near its end
  EXPECT_EQ(peak({out, kRate, 0.1 + double(BeepTone::kToneMs) / 1000 + double(kBuffer) / kRate, 0.5}), 0.0);
}

TEST(Beep, BeepsInABurstMakeOneToneWithoutClicks) {
  AudioMixer mixer(kRate);
  std::vector<float> out;
  for (int i = 0; i < 5; ++i) {
    mixer.beep();
    render_until(mixer, out, 0.05 * (i + 1));
  }
  render_until(mixer, out, 0.6);
  // Five requests 50 ms apart: one tone from 0 until 200 + 120 ms.
  EXPECT_GT(rms({out, kRate, 0.19, 0.21}), 0.15);
  EXPECT_GT(rms({out, kRate, 0.29, 0.31}), 0.15);
  EXPECT_EQ(peak({out, kRate, 0.33, 0.6}), 0.0);
  // A sine of 880 Hz at 0.3 moves at most 0.3 * 2 pi * 880 / 48000 = 0.035
  // per sample; a restarted envelope or phase would jump further.
  double jump = 0;
  for (size_t i = 2; i < out.size(); i += 2) jump = std::max(jump, double(std::fabs(out[i] - out[i - 2])));
  EXPECT_LT(jump, 0.04);
}

TEST(Mixer, WithoutASynthesizerNotesAreDroppedNotKept) {
  AudioMixer mixer(kRate);
  std::vector<float> out;
  mixer.send(kWallStart);
  mixer.send(kWallEnd);
  render_until(mixer, out, 0.2);
  EXPECT_EQ(peak({out, kRate, 0, 0.2}), 0.0);
  // More than a queue's worth is no trouble either.
  for (uint32_t i = 0; i < 3 * AudioMixer::kQueue; ++i) mixer.send(kWallStart);
  render_until(mixer, out, 0.3);
  EXPECT_EQ(peak({out, kRate, 0.2, 0.3}), 0.0);
}

// ------------------------------------------------------------ the synthesizer

class SynthRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string font = find_soundfont(DataDirs::from_environment());
    if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
    std::unique_ptr<Synth> synth = Synth::load(font, kRate);
    ASSERT_NE(synth, nullptr) << "cannot load " << font;
    mixer.install_synth(std::move(synth));
    ASSERT_TRUE(mixer.has_synth());
  }
  // The game's MON: start, one millisecond (here: no buffer at all, the
  // harder case), end.
  void note(uint32_t start, uint32_t end) {
    mixer.send(start);
    mixer.send(end);
  }

  AudioMixer mixer{kRate};
  std::vector<float> out;
};

TEST_F(SynthRender, BounceNotesSoundAtTheirPitchesWithSilenceAndTheBeepBetween) {
  render_until(mixer, out, 0.3);  // nothing asked yet
  note(kWallStart, kWallEnd);     // a wall at 0.3 s
  render_until(mixer, out, 1.3);
  mixer.beep();                   // a coin at 1.3 s
  render_until(mixer, out, 1.6);
  note(kStone8Start, kStone8End);  // stone 8 at 1.6 s
  render_until(mixer, out, 2.6);

  // FluidSynth's idle output is not exactly 0, but below -120 dB.
  EXPECT_LT(peak({out, kRate, 0, 0.3}), 1e-6) << "sound before any note";
  EXPECT_NEAR(fundamental_hz({out, kRate, 0.31, 0.41}), 261.63, 2.6) << "wall: middle C";
  // A click, not a held tone: decayed to near nothing within the second.
  EXPECT_GT(rms({out, kRate, 0.3, 0.35}), 50 * rms({out, kRate, 1.2, 1.3}));
  EXPECT_NEAR(fundamental_hz({out, kRate, 1.31, 1.41}), 880.0, 4.0) << "coin: the beep";
  EXPECT_NEAR(fundamental_hz({out, kRate, 1.61, 1.71}), 523.25, 5.2) << "stone 8: an octave up";
  for (float v : out) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST_F(SynthRender, ANoteSoundsInTheVeryNextBufferLoudEnoughToHear) {
  render_until(mixer, out, 0.1);
  note(kWallStart, kWallEnd);
  const size_t at = out.size() / 2;
  render_until(mixer, out, 0.1 + double(kBuffer) / kRate);
  const double first_buffer = rms({out, kRate, double(at) / kRate, double(at + kBuffer) / kRate});
  EXPECT_GT(first_buffer, 0.005);
  render_until(mixer, out, 0.4);
  // Plainly audible beside the beep, and far from clipping.
  const double loudest = peak({out, kRate, 0.1, 0.4});
  EXPECT_GT(loudest, 0.1);
  EXPECT_LT(loudest, 0.8);
}

TEST_F(SynthRender, EveryBounceKeyOfTheScaleAtItsPitch) {
  // Offsets of the note table: C D E F G A B C.
  for (int offset : {0, 2, 4, 5, 7, 9, 11, 12}) {
    const uint32_t key = 60u + static_cast<uint32_t>(offset);
    const size_t start = out.size() / 2;
    note(0x7F0090 | key << 8, 0x000090 | key << 8);
    render_until(mixer, out, double(start) / kRate + 0.5);
    const double want = 261.63 * std::pow(2.0, offset / 12.0);
    EXPECT_NEAR(fundamental_hz({out, kRate, double(start) / kRate + 0.01, double(start) / kRate + 0.11}),
                want, want * 0.01)
        << "key " << key;
  }
}

TEST_F(SynthRender, AFullQueueNeverKeepsANoteWithoutItsEnd) {
  // The device stalled: nothing rendered while a lone message and then more
  // bounces than the queue holds arrive, so a note start lands in its last
  // place.
  mixer.send(0x003290);  // an end of key 50, alone
  for (uint32_t i = 0; i < AudioMixer::kQueue; ++i) note(kWallStart, kWallEnd);
  render_until(mixer, out, 2.0);
  // A note whose end was lost would still ring at about 0.003 here.
  EXPECT_LT(rms({out, kRate, 1.5, 2.0}), 1e-4);
  EXPECT_GT(rms({out, kRate, 0.0, 0.1}), 0.01);  // the notes that fitted did sound
}

}  // namespace
