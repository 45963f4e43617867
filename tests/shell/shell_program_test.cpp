// The whole program on the headless backend: start-up, title, layouts and
// the menu, ended by End, by the window closing or by the run's end time.
#include <gtest/gtest.h>

#include <chrono>

#include "fixture.h"
#include "inspect/snapshot.h"
#include "hosts/headless/sound_capture.h"
#include "shell/program.h"

using namespace topiary;

namespace {

// Up from Start is End. The menu is up well before 5 s.
constexpr const char* kEnd = "5000 key Up\n5100 key Enter\n";

}  // namespace

TEST(Program, EndsWithStatusZeroAtTheEndItemWithTheMenuOnTheScreen) {
  test::Headless h(kEnd, {}, 1);
  SoundCapture& midi = h.sound;
  EXPECT_EQ(run_program(h.layer), 0);
  EXPECT_EQ(h.backend.elapsed(), 5100u) << "End ends the program at once";
  const Screen& s = h.layer.screen;
  EXPECT_EQ(text_row_utf8(s, 3).substr(33, 11), "メ ニ ュ");  // 3 bytes a character in UTF-8
  EXPECT_EQ(s.cell(18, 9).colour, 15) << "End highlighted";
  EXPECT_EQ(midi.opens, 1);
}

TEST(Program, AClosedWindowOrTheEndOfAHeadlessRunEndsItWithStatusZero) {
  struct Case {
    const char* what;
    const char* script;
    uint64_t end_ms;
    uint64_t ends_at;
  };
  for (Case c : {Case{"closed in the title", "300 close\n", kDefaultEndMs, 300},
                 Case{"closed in the menu", "4500 close\n", kDefaultEndMs, 4500},
                 Case{"end time in the title", "", 1200, 1200},
                 Case{"end time in the menu", "", 20000, 20000}}) {
    SCOPED_TRACE(c.what);
    HeadlessOptions options;
    options.end_ms = c.end_ms;
    test::Headless h(c.script, options);
    EXPECT_EQ(run_program(h.layer), 0);
    EXPECT_EQ(h.backend.elapsed(), c.ends_at);
  }
}

TEST(Program, RunsAgainInTheSameProcessWithTheSameResult) {
  test::Headless first(kEnd), second(kEnd);
  EXPECT_EQ(run_program(first.layer), 0);
  EXPECT_EQ(run_program(second.layer), 0);
  EXPECT_EQ(dump_text_layer(first.layer.screen), dump_text_layer(second.layer.screen));
  EXPECT_EQ(std::vector<Rgb>(first.layer.screen.plane(), first.layer.screen.plane() + Screen::kWidth * Screen::kHeight),
            std::vector<Rgb>(second.layer.screen.plane(), second.layer.screen.plane() + Screen::kWidth * Screen::kHeight));
}
