#include "hosts/journal/player.h"

#include <algorithm>
#include <thread>

#include "machine/keys.h"

namespace topiary::journal {

PlaybackBackend::PlaybackBackend(const Journal& journal, Backend& window)
    : cursor_(journal), window_(window), start_(std::chrono::steady_clock::now()) {}

void PlaybackBackend::watch_viewer(const Screen& screen) {
  viewer_.clear();
  window_.pump(viewer_, screen);  // also hands the window its pictures
  for (const InputEvent& e : viewer_) {
    if (e.kind == InputEvent::Close) viewer_ended_ = true;
    if (e.kind == InputEvent::Keys)
      for (char c : e.entries)
        if (c == 27 || c == key::kBreak) viewer_ended_ = true;
  }
}

void PlaybackBackend::follow_live(std::chrono::milliseconds buffer) {
  following_ = true;
  buffer_ = grown_ = buffer;
}

std::chrono::milliseconds PlaybackBackend::buffer() const {
  // Grown at a stall, it shrinks back a millisecond a second: the showing
  // then plays a thousandth faster, which no one sees.
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stalled_at_);
  return std::max(buffer_, grown_ - std::chrono::milliseconds(since.count()));
}

void PlaybackBackend::arrived(std::chrono::steady_clock::time_point at) {
  if (!following_) return;
  origin_ = std::min(origin_, at - std::chrono::milliseconds(cursor_.session_ms()));
}

void PlaybackBackend::at_live_edge() {
  if (!following_) return;
  from_edge_ = live_;
  edge_ms_ = cursor_.session_ms();
  live_ = true;
  arrived(std::chrono::steady_clock::now());
}

bool PlaybackBackend::catching_up() const {
  if (!following_) return false;
  if (!live_) return true;
  // Well behind the pace: the rest comes at once (after a stall, say).
  constexpr auto kBehind = std::chrono::milliseconds(250);
  return std::chrono::steady_clock::now() - (origin_ + buffer() + std::chrono::milliseconds(cursor_.session_ms())) > kBehind;
}

// Waits until the real time since the start has caught up with the
// session's, watching the viewer meanwhile.
void PlaybackBackend::keep_pace(const Screen& screen) {
  for (bool waited = false;; waited = true) {
    watch_viewer(screen);
    if (viewer_ended_) return;
    // Following live, nothing waits until the live end is reached.
    if (following_ && !live_) return;
    const auto now = std::chrono::steady_clock::now();
    auto real = now - (following_ ? origin_ + buffer() : start_);
    const auto due = std::chrono::milliseconds(cursor_.session_ms());
    // The first of the new bytes' times (records of polls have none) came
    // after it was due: a stall. The buffer grows by as much (by no more
    // than a jitter's worth for a long cut), so that the next late piece
    // comes in time.
    if (from_edge_ && !waited && cursor_.session_ms() > edge_ms_) {
      from_edge_ = false;
      if (real > due) {
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(real - due);
        grown_ = std::min(buffer() + std::min(late, std::chrono::milliseconds(100)), kMaxBuffer);
        stalled_at_ = now;
        real = now - (origin_ + buffer());
      }
    }
    if (real >= due) {
      waits_ += waited;
      return;
    }
    const auto wait = std::min<std::chrono::steady_clock::duration>(due - real, std::chrono::milliseconds(5));
#ifdef __EMSCRIPTEN__
    // The page's one thread must not sleep: the window's wait hands it back.
    window_.clock();
    window_.idle(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
#else
    std::this_thread::sleep_for(wait);
#endif
  }
}

void PlaybackBackend::pump(std::vector<InputEvent>& events, const Screen& screen) {
  screen_ = &screen;
  if (!viewer_ended_ && !cursor_.ran_out()) {
    std::vector<InputEvent> got;
    if (cursor_.pump(got)) {
      keep_pace(screen);
      if (!viewer_ended_) {
        events.insert(events.end(), got.begin(), got.end());
        return;
      }
    }
  }
  watch_viewer(screen);  // the last pictures still go out
  events.push_back(InputEvent{InputEvent::Close, {}, 0, 0, 0});
}

uint32_t PlaybackBackend::clock() {
  uint32_t reading = 0;
  if (cursor_.clock(reading) && screen_) keep_pace(*screen_);
  return reading;
}

TimeOfDay PlaybackBackend::time_of_day() {
  cursor_.time(last_time_);
  return last_time_;
}

void PlaybackSound::send_short(uint32_t message) {
  // A note struck while catching up would sound with all the others at
  // once; what sets the instrument and the like still goes.
  const bool note_on = (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
  if (note_on && backend_.catching_up()) return;
  out_.send_short(message);
}

int PlaybackSound::device_count() {
  int n = 0;
  backend_.cursor().devices(n);
  return n;
}

bool PlaybackSound::open_default() {
  bool ok = false;
  backend_.cursor().opened(ok);
  if (ok) out_.open_default();  // the notes sound here if they can; the game goes the recorded way regardless
  return ok;
}

}  // namespace topiary::journal
