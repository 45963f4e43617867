// WAIT1, LOCATE1 and ANYKEY on the virtual clock and the key script.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "machine/errors.h"
#include "state/helpers.h"

using namespace topiary;

namespace {

// Remembers the sleep hints the waits give the backend.
struct HintRecorder : HeadlessBackend {
  using HeadlessBackend::HeadlessBackend;
  void idle(uint32_t remaining_ms) override { hints.push_back(remaining_ms); }
  std::vector<uint32_t> hints;
};

}  // namespace

// Every clock reading pumps once and so advances the virtual clock by 1 ms:
// the start reading is the clock before the call plus 1, and the wait is
// over at the first reading whose distance from it exceeds ms.
TEST(Wait1, ReturnsAtTheFirstReadingBeyondTheWaitAlsoAcrossTheClockWrap) {
  struct Case {
    uint32_t clock_start;
    int32_t ms;
  };
  for (Case c : {Case{0, 0}, Case{0, 1}, Case{0, 1000}, Case{0xFFFFFFFFu, 0}, Case{0xFFFFFF00u, 1000},
                 Case{0xFFFFFFFEu, 300}, Case{0x7FFFFFF0u, 1000}}) {
    SCOPED_TRACE(testing::Message() << "clock start " << c.clock_start << ", ms " << c.ms);
    test::GameOnHeadless t(HeadlessOptions{c.clock_start, {12, 0, 0}});
    const uint32_t start_reading = t.h.backend.clock() + 1;
    WAIT1(t.g, c.ms);
    const uint32_t last_reading = t.h.backend.clock();  // read without a pump
    EXPECT_EQ(static_cast<uint32_t>(last_reading - start_reading), static_cast<uint32_t>(c.ms) + 1);
  }
}

TEST(Wait1, HintsTheBackendAtMostTheTimeLeft) {
  HintRecorder backend;
  NoSoundOut silence;
  Layer layer(backend, silence);
  Game g(layer);
  WAIT1(g, 1000);
  ASSERT_FALSE(backend.hints.empty());
  EXPECT_EQ(backend.hints.front(), 999u);  // after the first reading, 1 ms in
  for (size_t i = 1; i < backend.hints.size(); ++i) EXPECT_LT(backend.hints[i], backend.hints[i - 1]);
  EXPECT_GE(backend.hints.back(), 1u);
}

TEST(Locate1, TakesTheRowFromZeroAndTheColumnFromOne) {
  struct Case {
    float row, column;
    int grid_column, grid_row;
  };
  for (Case c : {Case{17, 70, 69, 17}, Case{9, 1, 0, 9}, Case{0, 80, 79, 0}, Case{23, 1, 0, 23},
                 Case{2.5f, 1.5f, 1, 3}, Case{4.49f, 10.5f, 10, 4}}) {
    test::GameOnHeadless t;
    LOCATE1(t.g, c.row, c.column);
    EXPECT_EQ(t.h.layer.screen.cursor_column, c.grid_column) << c.row << ", " << c.column;
    EXPECT_EQ(t.h.layer.screen.cursor_row, c.grid_row) << c.row << ", " << c.column;
  }
}

TEST(Locate1, OutsideTheGridIsError5) {
  for (auto [row, column] : {std::pair{0.f, 0.f}, {24.f, 1.f}, {0.f, 81.f}, {-1.f, 1.f}}) {
    test::GameOnHeadless t;
    try {
      LOCATE1(t.g, row, column);
      ADD_FAILURE() << "no error for " << row << ", " << column;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number, 5);
    }
  }
}

TEST(AnyKey, ThrowsAwayKeysTypedBeforeItsPromptAndWaitsForTheNext) {
  test::GameOnHeadless t;
  t.h.backend.load_script("2 key a\n3 key b\n4 key Enter\n250 key x\n");
  WAIT1(t.g, 100);  // the three keys arrive while the game is busy
  ASSERT_EQ(t.h.layer.keys.size(), 3);
  ANYKEY(t.g);
  EXPECT_EQ(t.h.backend.elapsed(), 250u);  // returned on the key at 250, not earlier
  EXPECT_TRUE(t.h.layer.keys.empty());
  EXPECT_EQ(text_row_utf8(t.h.layer.screen, 22).substr(29, 16), "* Push any key *");
  EXPECT_EQ(text_row_utf8(t.h.layer.screen, 22).substr(0, 29), std::string(29, ' '));
}

TEST(AnyKey, ReturnsOnTheFirstKeyAfterTheBufferWasFoundEmpty) {
  test::GameOnHeadless t;
  t.h.backend.load_script("7 key Space\n8 key q\n");
  ANYKEY(t.g);
  // The first poll (at 1 ms) finds nothing; the key at 7 ends the wait and
  // the one behind it stays for whoever reads next.
  EXPECT_EQ(t.h.backend.elapsed(), 7u);
  EXPECT_EQ(t.h.layer.poll_key(), "q");
}
