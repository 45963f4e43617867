/*
 * Plays a timed input script against a clock that moves only when pump is called, so a run does
 * not depend on real time. load_script turns text lines into events, and add_event keeps them
 * sorted by time. pump then hands out those that are due, with next_ marking the first one not yet
 * delivered. The time of day follows from the same millisecond count.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/keys.h"

namespace topiary {
namespace {

// The whole word must be a number: for "12x" the parse stops before the x and the result is false.
bool parse_int(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

HeadlessBackend::HeadlessBackend(const HeadlessOptions& options) : options_(options) {}

// The search starts at next_, so delivered events stay untouched, and an event whose time has
// already passed still comes at the next pump.
void HeadlessBackend::add_event(uint64_t at_ms, const InputEvent& event) {
  // Stable: events at the same time keep their order.
  auto pos = std::upper_bound(script_.begin() + static_cast<long>(next_), script_.end(), at_ms,
                              [](uint64_t t, const Timed& e) { return t < e.at; });
  script_.insert(pos, Timed{at_ms, event});
}

void HeadlessBackend::load_script(std::string_view script) {
  std::istringstream in{std::string(script)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) {
      // '#' starts a comment, except as the key name of "key #".
      auto key_at = line.find(" key ");
      // In "5 key #", " key " is found at 1 and the '#' at 6, so it stays as the key's name.
      if (!(key_at != std::string::npos && hash == key_at + 5)) line.erase(hash);
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    long long at;
    if (!parse_int(w[0], at) || at < 0) throw ScriptError(number, "bad time '" + w[0] + "'");
    if (w.size() < 2) throw ScriptError(number, "missing event");
    InputEvent e;
    const std::string& kind = w[1];
    if (kind == "key" && w.size() == 3) {
      auto entries = key_entries(w[2]);
      if (!entries) throw ScriptError(number, "unknown key '" + w[2] + "'");
      e.kind = InputEvent::Keys;
      e.entries = *entries;
    } else if (kind == "move" && w.size() == 4) {
      long long x, y;
      if (!parse_int(w[2], x) || !parse_int(w[3], y)) throw ScriptError(number, "bad position");
      e.kind = InputEvent::Move;
      e.x = static_cast<int>(x);
      e.row = static_cast<int>(y);
    } else if ((kind == "down" || kind == "up") && w.size() == 3 && (w[2] == "left" || w[2] == "right")) {
      e.kind = kind == "down" ? InputEvent::ButtonDown : InputEvent::ButtonUp;
      e.button = w[2] == "left" ? 0 : 1;
    } else if (kind == "close" && w.size() == 2) {
      e.kind = InputEvent::Close;
    } else {
      throw ScriptError(number, "cannot read '" + line + "'");
    }
    // Lines need not be in time order. Events from lines before a bad one stay in the script when
    // ScriptError is thrown.
    add_event(static_cast<uint64_t>(at), e);
  }
}

void HeadlessBackend::pump(std::vector<InputEvent>& events, const Screen&) {
  // The clock moves before the check, so events at 0 and at 1 both come with the first pump.
  ++elapsed_;
  while (next_ < script_.size() && script_[next_].at <= elapsed_) events.push_back(script_[next_++].event);
}

TimeOfDay HeadlessBackend::time_of_day() {
  uint64_t s = static_cast<uint64_t>(options_.start_time.hour) * 3600 + static_cast<uint64_t>(options_.start_time.minute) * 60 +
               static_cast<uint64_t>(options_.start_time.second) + elapsed_ / 1000;
  // Wraps at midnight: a start of 23:59:59 reads 0:00:00 after 1000 ms.
  s %= 86400;
  return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

}  // namespace topiary
