#include "platform/web/backend.h"

#include <emscripten.h>

#include <cstddef>

#include "platform/local_time.h"

namespace topiary {
namespace {

// Hands the page back until the page clock is at most `spin_ms` short of
// `until_ms` (the caller spins the rest), or just once when that has come.
EM_ASYNC_JS(void, web_sleep_until, (double until_ms, double spin_ms), {
  await topiaryPage.sleepUntil(until_ms, spin_ms);
});

// Sleeps until the page posts input, or for `ms` at most.
EM_ASYNC_JS(void, web_wait_for_input, (double ms), { await topiaryPage.waitForInput(ms); });

EM_JS(void, web_request_frame, (), { topiaryPage.requestFrame(); });
EM_JS(void, web_beep, (), { topiaryPage.beep(); });

}  // namespace

WebBackend::WebBackend()
    : start_ms_(emscripten_get_now()),
      last_yield_ms_(start_ms_) {}

void WebBackend::pump(std::vector<InputEvent>& events, const Screen& screen) {
  screen_ = &screen;
  if (!inbox_.empty()) {
    // A whole click can come between two polls: the layer keeps its press
    // in sight of the game's polls before the release.
    events.insert(events.end(), inbox_.begin(), inbox_.end());
    inbox_.clear();
    idle_polls_ = 0;
  }
  if (!frame_requested_ && screen.generation() != shown_generation_) {
    frame_requested_ = true;
    web_request_frame();
  }
  yield_if_busy();
}

void WebBackend::yield_if_busy() {
  const double now = emscripten_get_now();
  if (now - last_yield_ms_ < kMaxBusyMs) return;
  web_sleep_until(now, 0);
  last_yield_ms_ = emscripten_get_now();
}

uint32_t WebBackend::clock() {
  last_clock_ms_ = static_cast<int64_t>(emscripten_get_now() - start_ms_);
  return static_cast<uint32_t>(last_clock_ms_);
}

uint64_t WebBackend::elapsed_ms() const { return static_cast<uint64_t>(emscripten_get_now() - start_ms_); }

TimeOfDay WebBackend::time_of_day() { return local_time_of_day(); }

void WebBackend::beep() {
  beeps.push_back(elapsed_ms());
  web_beep();
}

void WebBackend::idle(uint32_t remaining_ms) {
  idle_polls_ = 0;
  // The wait ends at the first reading of the tick after the last one it
  // needs: sleep to the start of that tick, or into the tick before it,
  // whose rest the wait's own loop spins through.
  const double wait_end = start_ms_ + static_cast<double>(last_clock_ms_ + static_cast<int64_t>(remaining_ms) + 1);
  web_sleep_until(wait_end, kSpinMs);
  last_yield_ms_ = emscripten_get_now();
}

bool WebBackend::idle_poll() {
  // As in the window: only a loop waiting for input gets this far, never the
  // few reads of one step before it draws what the input changed.
  if (idle_polls_ < kEmptyPollsBeforeSleep) {
    ++idle_polls_;
    return false;
  }
  web_wait_for_input(kPollSleepMs);
  last_yield_ms_ = emscripten_get_now();
  return true;
}

void WebBackend::post(const InputEvent& event) {
  inbox_.push_back(event);
  idle_polls_ = 0;
}

const uint8_t* WebBackend::frame() {
  frame_requested_ = false;
  if (!screen_) return nullptr;
  shown_generation_ = screen_->generation();
  return canvas_.take(*screen_);
}

}  // namespace topiary
