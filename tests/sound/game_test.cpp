// The game's own MOPEN and MON on the window build's sound output: the
// output the player gets decides "midi---no", and a bounce reaches the
// audio stream at its pitch.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "disk_audio.h"
#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "music/notes.h"
#include "signal.h"

using namespace topiary;
using namespace topiary::test;
using namespace std::chrono_literals;

namespace {

TEST(GameOnSoundOutput, WithoutAnAudioDeviceMopenSaysMidiNo) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    WindowSound out(builtin_only(installed_soundfont()));
    GameOnHeadless t({}, out);
    MOPEN(t.g);
    EXPECT_EQ(t.g.MidiReady, -1);
    EXPECT_EQ(text_row_utf8(t.h.layer.screen, 0).substr(0, 10), "midi---no ");
  }
  unsetenv("SDL_AUDIODRIVER");
}

using GameOnDiskAudio = DiskAudio;

// "midi---no" is cleared with the title before anyone sees it: the player
// learns of the silence from standard error.
TEST_F(GameOnDiskAudio, WithoutASoundFontMopenSaysMidiNoAndStandardErrorWhy) {
  testing::internal::CaptureStderr();
  {
    WindowSound out(builtin_only(""));
    GameOnHeadless t({}, out);
    MOPEN(t.g);
    EXPECT_EQ(t.g.MidiReady, -1);
    EXPECT_EQ(text_row_utf8(t.h.layer.screen, 0).substr(0, 10), "midi---no ");
  }
  const std::string said = our_lines(testing::internal::GetCapturedStderr());
  EXPECT_NE(said.find(kSilent), std::string::npos) << said;
}

TEST_F(GameOnDiskAudio, AWallBounceIsMiddleCAndStone8AnOctaveHigher) {
  const std::string font = installed_soundfont();
  if (font.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed (Debian package timgm6mb-soundfont)";
  int rate = 0;
  {
    WindowSound out(builtin_only(font));
    GameOnHeadless t({}, out);
    MOPEN(t.g);
    ASSERT_EQ(t.g.MidiReady, 1);
    ASSERT_TRUE(out.wait_until_started(5000));
    rate = out.sample_rate();
    std::this_thread::sleep_for(50ms);
    const int16_t wall = 0, stone8 = static_cast<int16_t>(std::lround(t.g.NoteTable(8)));
    ASSERT_EQ(stone8, 12);
    MON(t.g, wall);
    std::this_thread::sleep_for(500ms);
    MON(t.g, stone8);
    std::this_thread::sleep_for(400ms);
  }
  const std::vector<float> s = written();
  const long first = onset(s, 0.02);
  ASSERT_GT(first, 0);
  const long second = onset(s, 0.02, first + rate * 4 / 10);
  ASSERT_GT(second, 0);
  EXPECT_NEAR(double(second - first) / rate, 0.5, 0.1);
  const double a = double(first) / rate, b = double(second) / rate;
  EXPECT_NEAR(fundamental_hz({s, rate, a + 0.01, a + 0.11}), 261.63, 2.6);
  EXPECT_NEAR(fundamental_hz({s, rate, b + 0.01, b + 0.11}), 523.25, 5.2);
}

}  // namespace
