// The game's clock in the page: the page clock less a lag. A wait whose end
// the page clock has passed ends at once, and the game's clock moves to that
// very end; so the game may run a few steps behind the page and catch up in
// one go, each wait still ending at the tick it asks for. The lag only
// shrinks at a wait's end, so the game's clock never goes back, and it is
// never negative, so the game's clock is never ahead of the page's.
#pragma once
#include <cstdint>

namespace topiary {

class CatchUpClock {
 public:
  // The most the game falls behind. A second: in a hidden page, whose
  // timers browsers run about once a second, the game still keeps its pace;
  // after a longer stall it goes on from where it is, as the desktop's game
  // would, not racing to catch up.
  static constexpr double kMaxLagMs = 1000.0;

  explicit CatchUpClock(double start_ms) : start_ms_(start_ms) {}

  // The game's clock at page time `now_ms`, in whole ms since the start.
  int64_t read(double now_ms) {
    last_ = static_cast<int64_t>(now_ms - lag_ms_ - start_ms_);
    return last_;
  }
  // The page time at which a wait for `remaining_ms` more after the last
  // reading is over: the start of the tick after the last one it needs.
  double wait_end(uint32_t remaining_ms) const {
    return start_ms_ + static_cast<double>(last_ + static_cast<int64_t>(remaining_ms) + 1);
  }
  // The page clock reads `now_ms` as that wait ends, at or after `end_ms`.
  void wait_over(double end_ms, double now_ms) {
    const double lag = now_ms - end_ms;
    lag_ms_ = lag < 0 ? 0 : lag > kMaxLagMs ? kMaxLagMs : lag;
  }
  // The game waited for input: it is as late as the page now.
  void catch_up() { lag_ms_ = 0; }

  double lag_ms() const { return lag_ms_; }

 private:
  double start_ms_;
  double lag_ms_ = 0;
  int64_t last_ = 0;
};

}  // namespace topiary
