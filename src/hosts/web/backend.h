// The browser page as a window. The game runs as written, blocking, on the
// page's one thread: a wait that is not over and an empty poll suspend it
// (Asyncify) and hand the thread back to the browser, which then delivers
// input and draws frames. The game's clock is the page clock less a lag of
// a few milliseconds (CatchUpClock): waits that the page clock has passed
// end at once, so the game catches up a few steps at a time (see page.js).
// The picture reaches the canvas at most once per display frame.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/backend.h"
#include "machine/screen.h"
#include "hosts/web/catch_up_clock.h"
#include "hosts/web/frame.h"

namespace topiary {

// Hands the page back once (a message turn), in the middle of long work.
void yield_to_page();

class WebBackend : public Backend {
 public:
  WebBackend();

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  void idle(uint32_t remaining_ms) override;
  bool idle_poll() override;

  // --- from the page's handlers, while the game is suspended ---
  void post(const InputEvent& event);
  // The screen as canvas RGBA bytes, or nullptr before the game has drawn.
  const uint8_t* frame();
  uint32_t frame_bands() const { return canvas_.changed_bands(); }  // of the last frame()

  uint64_t elapsed_ms() const;  // since the game started
  double lag_ms() const { return clock_.lag_ms(); }  // of the game's clock behind the page's

  // A poll that found nothing sleeps until input, or this long.
  static constexpr double kPollSleepMs = 1000.0;
  // Work that never waits still hands the page back this often.
  static constexpr double kMaxBusyMs = 50.0;

 private:
  void yield_if_busy();

  std::vector<InputEvent> inbox_;
  const Screen* screen_ = nullptr;
  bool frame_requested_ = false;
  uint64_t shown_generation_ = ~uint64_t{0};
  CanvasFrame canvas_;
  double start_ms_;
  double last_yield_ms_;
  CatchUpClock clock_;
  int idle_polls_ = 0;
};

}  // namespace topiary
