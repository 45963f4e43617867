// The bounce notes as the MIDI output receives them, and "midi---no" on a
// system without MIDI.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "music/notes.h"
#include "hosts/headless/sound_capture.h"

using namespace topiary;
using test::GameOnHeadless;

namespace {

std::vector<uint32_t> packed(const SoundCapture& midi) {
  std::vector<uint32_t> out;
  for (const auto& m : midi.messages) out.push_back(m.second);
  return out;
}

}  // namespace

TEST(SoundCapture, RecordsMessagesWithTheVirtualTime) {
  test::Headless h;
  SoundCapture midi(h.backend);
  EXPECT_EQ(midi.device_count(), 1);
  EXPECT_EQ(SoundCapture(h.backend, 0).device_count(), 0);
  midi.send_short(0x7F3C90);
  for (int i = 0; i < 5; ++i) h.layer.pump();
  midi.send_short(0x3C90);
  ASSERT_EQ(midi.messages.size(), 2u);
  EXPECT_EQ(midi.messages[0], (std::pair<uint64_t, uint32_t>{0, 0x7F3C90}));
  EXPECT_EQ(midi.messages[1], (std::pair<uint64_t, uint32_t>{5, 0x3C90}));
}

TEST(Mopen, OpensTheDefaultOutputWhenThereIsADevice) {
  GameOnHeadless t({}, 1);
  SoundCapture& midi = t.h.sound;
  MOPEN(t.g);
  EXPECT_EQ(t.g.MidiReady, 1);
  EXPECT_EQ(midi.opens, 1);
  EXPECT_TRUE(midi.is_open());
  EXPECT_EQ(text_row_utf8(t.h.layer.screen, 0), std::string(80, ' '));
  EXPECT_TRUE(midi.messages.empty());
}

TEST(Mopen, ReportsNoMidiWithoutADevice) {
  // Both a headless output with no devices and no sound at all.
  for (bool capture : {true, false}) {
    SCOPED_TRACE(capture ? "no devices" : "no sound");
    NoSoundOut none;
    auto t = capture ? std::make_unique<GameOnHeadless>(HeadlessOptions{}, 0)
                     : std::make_unique<GameOnHeadless>(HeadlessOptions{}, none);
    SoundCapture& midi = t->h.sound;
    t->h.layer.set_cursor(5, 3);
    MOPEN(t->g);
    EXPECT_EQ(t->g.MidiReady, -1);
    EXPECT_EQ(midi.opens, 0);
    EXPECT_EQ(text_row_utf8(t->h.layer.screen, 3).substr(0, 16), "     midi---no  ");
    // The text ends its line.
    EXPECT_EQ(t->h.layer.screen.cursor_row, 4);
    EXPECT_EQ(t->h.layer.screen.cursor_column, 0);
  }
}

TEST(Mon, SendsTheNoteStartThenItsEndAMillisecondLater) {
  struct Case {
    int16_t n;
    uint32_t start, end;
  };
  // Key 60 + n: the start at velocity 127, the end at velocity 0.
  for (const Case& c : {Case{0, 8338576, 15504}, Case{7, 0x7F4390, 0x4390}, Case{12, 0x7F4890, 0x4890}}) {
    SCOPED_TRACE(c.n);
    GameOnHeadless t({}, 1);
    SoundCapture& midi = t.h.sound;
    MON(t.g, c.n);
    EXPECT_EQ(packed(midi), (std::vector<uint32_t>{c.start, c.end}));
    // Every clock reading pumps the headless backend once, a virtual ms:
    // WAIT1(1) reads its start 1 ms after the note's start and ends at the
    // first reading more than 1 ms after that, 2 ms later, when the end goes.
    ASSERT_EQ(midi.messages.size(), 2u);
    EXPECT_EQ(midi.messages[1].first - midi.messages[0].first, 3u);
  }
}
