// What every way out sends so that no note is left sounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/held_notes.h"

using namespace topiary;

namespace {

TEST(HeldNotes, EveryNoteStillHeldIsEndedThenAllNotesOffPerChannelPlayed) {
  using Messages = std::vector<uint32_t>;
  // Messages are packed low byte first: 0x7F3C90 is status 0x90 (note on, channel 0), key 0x3C,
  // velocity 0x7F.
  const struct {
    const char* what;
    Messages sent;
    // False doesn't mean no endings: a whole bounce holds nothing, yet its channel still gets
    // 0x007BB0, controller 123.
    bool held;
    // Compared in exact order: a channel's held keys ascending, then its all-notes-off, before the
    // next channel.
    Messages endings;
  } cases[] = {
      {"nothing sent", {}, false, {}},
      {"a wall bounce cut short", {0x7F3C90}, true, {0x003C90, 0x007BB0}},
      {"a whole bounce", {0x7F3C90, 0x003C90}, false, {0x007BB0}},
      {"ended by a note-off", {0x7F3C90, 0x403C80}, false, {0x007BB0}},
      {"one ended, one not", {0x7F3C90, 0x7F4890, 0x003C90}, true, {0x004890, 0x007BB0}},
      {"started twice, ended once", {0x7F3C90, 0x7F3C90, 0x003C90}, false, {0x007BB0}},
      {"two channels, in order of channel and key",
       {0x7F4092, 0x7F4890, 0x7F3C90},
       true,
       {0x003C90, 0x004890, 0x007BB0, 0x004092, 0x007BB2}},
      {"not a note: nothing to end", {0x0005C0, 0x7F07B0}, false, {}},
  };
  for (const auto& c : cases) {
    HeldNotes held;
    for (uint32_t m : c.sent) held.track(m);
    // Must be asked before endings(), which also clears the held notes.
    EXPECT_EQ(held.any_held(), c.held) << c.what;
    EXPECT_EQ(held.endings(), c.endings) << c.what;
    EXPECT_FALSE(held.any_held()) << c.what;
    // The played channels are forgotten too, so not even an all-notes-off is repeated.
    EXPECT_EQ(held.endings(), Messages{}) << c.what << ": a second time";
  }
}

}  // namespace
