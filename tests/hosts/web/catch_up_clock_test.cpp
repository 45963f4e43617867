// The browser's game clock: the game may run behind the page clock and catch
// up, but each wait must end at the very tick it asks for, the clock must
// never go back or run ahead of the page's, and a long stall must not be
// raced through.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <random>

#include "hosts/web/catch_up_clock.h"

using namespace topiary;

namespace {

// WAIT1 on the page: read the clock, and while the wait is not over, idle
// as the page's backend does. The page's sleeps last from `until` to
// `until + oversleep()` (timers and display frames are late by design).
struct Page {
  double now = 1000.25;  // page time, ms: a start inside a tick
  CatchUpClock clock{now};
  std::mt19937 random{12};
  double oversleep_most = 8;
  double lag_most_seen = 0;
  int64_t last_reading = 0;

  int64_t read() {
    const int64_t r = clock.read(now);
    EXPECT_GE(r, last_reading) << "the game's clock went back";
    EXPECT_LE(static_cast<double>(r), now - 1000.25) << "the game's clock ran ahead of the page's";
    last_reading = r;
    return r;
  }
  double oversleep() { return std::uniform_real_distribution<double>(0, oversleep_most)(random); }
  // The game's wait of `ms`: returns the clock reading it ended on.
  int64_t wait(int32_t ms) {
    const int64_t start = read();
    for (;;) {
      const int64_t elapsed = read() - start;
      if (elapsed > ms) return start + elapsed;
      const double end = clock.wait_end(static_cast<uint32_t>(ms - elapsed));
      if (now < end) now = end + oversleep();  // sleeps
      clock.wait_over(end, now);
      lag_most_seen = std::max(lag_most_seen, clock.lag_ms());
    }
  }
  void work(double ms) { now += ms; }
};

}  // namespace

TEST(CatchUpClock, EveryWaitEndsAtItsTickWhateverTheSleepsOverrun) {
  // Steps of 5 ms waits with a little work, bounce waits of 1 ms, digs of
  // 400: the game's clock must show each wait exactly ms + 1 after its start,
  // however late the page woke it, so the game's pace is exact.
  for (double oversleep : {0.0, 0.3, 8.0, 17.0}) {
    Page page;
    page.oversleep_most = oversleep;
    int64_t expected = page.read();
    for (int step = 0; step < 2000; ++step) {
      page.work(0.2);
      const int32_t ms = step % 150 == 149 ? 400 : step % 9 == 4 ? 1 : 5;
      const int64_t start = page.read();
      ASSERT_EQ(start, expected) << "step " << step << " began late (oversleep " << oversleep << ")";
      expected = start + ms + 1;
      ASSERT_EQ(page.wait(ms), expected) << "step " << step << " (oversleep " << oversleep << ")";
    }
    EXPECT_LE(page.lag_most_seen, oversleep + 1) << "the game fell further behind than the page overslept";
  }
}

TEST(CatchUpClock, AStallLongerThanTheMostLagIsNotRacedThrough) {
  Page page;
  page.oversleep_most = 0;
  page.wait(5);
  // The page stalls for 3 s in the middle of a wait: the game catches up a
  // second of it and goes on from there, as a stalled desktop game would.
  const int64_t start = page.read();
  const double end = page.clock.wait_end(5);
  page.now = end + 3000;
  page.clock.wait_over(end, page.now);
  EXPECT_EQ(page.clock.lag_ms(), CatchUpClock::kMaxLagMs);
  EXPECT_EQ(page.read(), start + 6 + 2000) << "the wait ended the stall less a second late";
  // Input waited for: the game is as late as the page.
  page.clock.catch_up();
  EXPECT_EQ(static_cast<double>(page.read()), std::floor(page.now - 1000.25));
}

TEST(CatchUpClock, APageClockThatSeemsToGoBackNeverMovesTheGameBack) {
  // Browsers coarsen their clock with jitter: a wake read a little before
  // the wait's end must give no negative lag.
  Page page;
  const double end = page.clock.wait_end(5);
  page.now = end - 0.05;
  page.clock.wait_over(end, page.now);
  EXPECT_EQ(page.clock.lag_ms(), 0.0);
  page.read();
}
