/*
 * Answers the game from one Cursor over the journal, shared by backend and sound so that records
 * are taken in sequence. The run advances in pump(), which reads a record, runs the actions now
 * due, then passes the input on or reports Close. Once stopped, a pump gives only Close.
 */
#include "hosts/journal/replayer.h"

#include <algorithm>

namespace topiary::journal {

// The pump bound is (until_ms + 1) * kPumpsPerMs: 5 ms allow 60,000 pumps. Where the product would
// overflow, as with the default, the bound is UINT64_MAX.
ReplayBackend::ReplayBackend(const Journal& journal, uint64_t until_ms)
    : cursor_(journal),
      until_ms_(until_ms),
      until_pumps_(until_ms >= UINT64_MAX / kPumpsPerMs - 1 ? UINT64_MAX : (until_ms + 1) * kPumpsPerMs) {}

void ReplayBackend::add_action(uint64_t at_ms, std::function<void()> action) {
  // upper_bound keeps actions of equal time in the order added, and the search starts past those
  // already run.
  auto pos = std::upper_bound(actions_.begin() + static_cast<long>(next_action_), actions_.end(), at_ms,
                              [](uint64_t t, const auto& a) { return t < a.first; });
  actions_.insert(pos, {at_ms, std::move(action)});
}

void ReplayBackend::run_due_actions() {
  while (next_action_ < actions_.size() && actions_[next_action_].first <= cursor_.session_ms()) {
    // Moved out and stepped past before the call, since the action may itself call add_action()
    // and make the vector reallocate.
    std::function<void()> action = std::move(actions_[next_action_++].second);
    action();
  }
}

void ReplayBackend::pump(std::vector<InputEvent>& events, const Screen&) {
  if (stopped_ || cursor_.ran_out()) {
    events.push_back(InputEvent{InputEvent::Close, {}, 0, 0, 0});
    return;
  }
  // The pump's own record comes first: a mark with it moves the session on.
  std::vector<InputEvent> got;
  const bool more = cursor_.pump(got);
  run_due_actions();
  if (!more || stopped_) {
    events.push_back(InputEvent{InputEvent::Close, {}, 0, 0, 0});
    return;
  }
  if (++pumps_ > until_pumps_) outran_ = true;
  // The input read with the pump that reaches the end is dropped; the game gets Close instead.
  if (cursor_.session_ms() >= until_ms_ || outran_) {
    stopped_ = true;
    events.push_back(InputEvent{InputEvent::Close, {}, 0, 0, 0});
    return;
  }
  events.insert(events.end(), got.begin(), got.end());
}

uint32_t ReplayBackend::clock() {
  uint32_t reading = 0;
  cursor_.clock(reading);  // past a cut: the last reading, until the next pump ends the run
  return reading;
}

TimeOfDay ReplayBackend::time_of_day() {
  cursor_.time(last_time_);
  return last_time_;
}

int ReplaySound::device_count() {
  int n = 0;
  backend_.cursor().devices(n);
  return n;
}

bool ReplaySound::open_default() {
  bool ok = false;
  backend_.cursor().opened(ok);
  return ok;
}

}  // namespace topiary::journal
