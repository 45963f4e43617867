#include "hosts/web/backend.h"

#include <emscripten.h>

#include <cstddef>

#include "machine/local_time.h"

namespace topiary {
namespace {

// Hands the page back until the page clock has reached `until_ms`, and
// perhaps on to the start of the next display frame.
EM_ASYNC_JS(void, web_sleep_until, (double until_ms), { await topiaryPage.sleepUntil(until_ms); });
EM_ASYNC_JS(void, web_yield_turn, (), { await topiaryPage.yieldTurn(); });

// Sleeps until the page posts input, or for `ms` at most.
EM_ASYNC_JS(void, web_wait_for_input, (double ms), { await topiaryPage.waitForInput(ms); });

EM_JS(void, web_request_frame, (), { topiaryPage.requestFrame(); });

}  // namespace

void yield_to_page() { web_yield_turn(); }

WebBackend::WebBackend()
    : start_ms_(emscripten_get_now()),
      last_yield_ms_(start_ms_),
      clock_(start_ms_) {}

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
  yield_to_page();
  last_yield_ms_ = emscripten_get_now();
}

uint32_t WebBackend::clock() { return static_cast<uint32_t>(clock_.read(emscripten_get_now())); }

uint64_t WebBackend::elapsed_ms() const { return static_cast<uint64_t>(emscripten_get_now() - start_ms_); }

TimeOfDay WebBackend::time_of_day() { return local_time_of_day(); }

void WebBackend::idle(uint32_t remaining_ms) {
  idle_polls_ = 0;
  // A wait the page clock has passed ends now (catching up: the wait's
  // next clock read pumps, which still hands the page back now and then);
  // another sleeps until the page clock has passed it, and perhaps a little
  // longer, to the next display frame.
  const double end = clock_.wait_end(remaining_ms);
  const double now = emscripten_get_now();
  if (now >= end) {
    clock_.wait_over(end, now);
    return;
  }
  web_sleep_until(end);
  last_yield_ms_ = emscripten_get_now();
  clock_.wait_over(end, last_yield_ms_);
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
  clock_.catch_up();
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
