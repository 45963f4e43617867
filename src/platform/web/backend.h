// The browser page as a window. The game runs as written, blocking, on the
// page's one thread: every wait and empty poll suspends it (Asyncify) and
// hands the thread back to the browser, which then delivers input and draws
// frames. The picture reaches the canvas only from the page's display-frame
// callback, at most once per frame.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/web/frame.h"

namespace topiary {

class WebBackend : public Backend {
 public:
  WebBackend();

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  void beep() override;
  void idle(uint32_t remaining_ms) override;
  bool idle_poll() override;

  // --- from the page's handlers, while the game is suspended ---
  void post(const InputEvent& event);
  // The screen as canvas RGBA bytes, or nullptr before the game has drawn.
  const uint8_t* frame();
  uint32_t frame_bands() const { return canvas_.changed_bands(); }  // of the last frame()

  uint64_t elapsed_ms() const;  // since the game started
  std::vector<uint64_t> beeps;  // their times, as elapsed_ms()

  // A sleep may end this long before its clock tick: timers in the browser
  // count whole milliseconds, and the game's wait sees the tick turn sooner
  // spinning through the last fraction than a timer or a message turn would
  // wake it (page.js sleepUntil).
  static constexpr double kSpinMs = 1.0;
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
  int64_t last_clock_ms_ = 0;
  int idle_polls_ = 0;
};

}  // namespace topiary
