#include "hosts/headless/headless.h"

#include <algorithm>

namespace topiary {

namespace {
// The window's longest sleep in a poll.
constexpr uint64_t kSleepCapMs = 1000;
}  // namespace

HeadlessBackend::HeadlessBackend(const HeadlessOptions& options) : options_(options), end_ms_(options.end_ms) {}

void HeadlessBackend::insert(Timed timed) {
  // Stable: entries at the same time keep their order.
  auto pos = std::upper_bound(script_.begin() + static_cast<long>(next_), script_.end(), timed.at,
                              [](uint64_t t, const Timed& e) { return t < e.at; });
  script_.insert(pos, std::move(timed));
}

void HeadlessBackend::add_event(uint64_t at_ms, const InputEvent& event) { insert(Timed{at_ms, event, {}}); }

void HeadlessBackend::add_action(uint64_t at_ms, std::function<void()> action) {
  insert(Timed{at_ms, {}, std::move(action)});
}

void HeadlessBackend::load_script(std::string_view script) {
  // Read the whole script first: a malformed line adds nothing.
  std::vector<Timed> timed;
  uint64_t previous = 0;
  for (const script::Line& line : script::split(script))
    timed.push_back(Timed{script::read_next_time(line, previous), script::read_event(line), {}});
  for (Timed& t : timed) insert(std::move(t));
}

void HeadlessBackend::pump(std::vector<InputEvent>& events, const Screen&) {
  ++elapsed_;
  const size_t before = events.size();
  while (next_ < script_.size() && script_[next_].at <= elapsed_) {
    Timed& due = script_[next_++];
    if (!due.action) {
      events.push_back(due.event);
      continue;
    }
    // The action may add entries, which can move the one it came from.
    std::function<void()> action = std::move(due.action);
    action();
  }
  if (elapsed_ >= end_ms_) events.push_back(InputEvent{InputEvent::Close, {}, 0, 0, 0});
  if (events.size() != before) idle_polls_ = 0;
}

bool HeadlessBackend::idle_poll() {
  if (!options_.sleep_like_window) return false;
  if (idle_polls_ < kEmptyPollsBeforeSleep) {
    ++idle_polls_;
    return false;
  }
  // Wake just before the next event, so that the pump after this delivers it.
  uint64_t wake = elapsed_ + kSleepCapMs;
  if (next_ < script_.size() && script_[next_].at <= wake) wake = script_[next_].at;
  wake = std::min(wake, end_ms_);
  if (wake > elapsed_ + 1) elapsed_ = wake - 1;
  return true;
}

TimeOfDay HeadlessBackend::time_of_day() {
  uint64_t s = static_cast<uint64_t>(options_.start_time.hour) * 3600 + static_cast<uint64_t>(options_.start_time.minute) * 60 +
               static_cast<uint64_t>(options_.start_time.second) + elapsed_ / 1000;
  s %= 86400;
  return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

}  // namespace topiary
