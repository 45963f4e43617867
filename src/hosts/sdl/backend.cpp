#include "hosts/sdl/backend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "machine/local_time.h"
#include "hosts/sdl/clock.h"

namespace topiary {
namespace {

std::chrono::steady_clock::time_point at_ns(int64_t ns) {
  // libstdc++'s steady_clock is CLOCK_MONOTONIC.
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

}  // namespace

SdlBackend::SdlBackend(std::function<void()> wake_window)
    : wake_window_(std::move(wake_window)), frame_(static_cast<size_t>(Screen::kWidth * Screen::kHeight), kBackground) {}

// ---------------------------------------------------------------- game thread

void SdlBackend::pump(std::vector<InputEvent>& events, const Screen& screen) {
  screen_ = &screen;
  if (signals_.load(std::memory_order_acquire) != 0) take_signals(events);
  if (frame_due()) offer_frame(monotonic_ns());
}

void SdlBackend::take_signals(std::vector<InputEvent>& events) {
  std::lock_guard lock(mutex_);
  uint32_t s = signals_.exchange(0, std::memory_order_acq_rel);
  if (s & kFrame) frame_wanted_ = true;
  if (!inbox_.empty()) {
    events.insert(events.end(), inbox_.begin(), inbox_.end());
    inbox_.clear();
    idle_polls_ = 0;
  }
}

void SdlBackend::offer_frame(int64_t now) {
  bool near_wait_end = now > wait_end_ns_ - kFrameMarginNs && now < wait_end_ns_ + kFrameGraceNs;
  if (near_wait_end) {
    if (frame_held_since_ns_ == 0) frame_held_since_ns_ = now;
    if (now - frame_held_since_ns_ < kMaxFrameDelayNs) return;
  }
  send_frame();
}

void SdlBackend::show_marker(bool visible, int x, int row) {
  if (visible == marker_on_ && (!visible || (x == marker_x_ && row == marker_row_))) return;
  marker_on_ = visible, marker_x_ = x, marker_row_ = row;
  ++marker_moves_;
}

namespace {
// An arrow 11 pixels tall, its tip at the point: white, outlined in black.
void draw_marker(std::vector<Rgb>& frame, int x, int row) {
  static const char* const kArrow[] = {"X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X..XXXX", "X.X", "XX", "X"};
  for (int r = 0; r < 11; ++r)
    for (int c = 0; kArrow[r][c]; ++c) {
      const int px = x + c, py = row + r;
      if (kArrow[r][c] == ' ' || px < 0 || px >= Screen::kWidth || py < 0 || py >= Screen::kHeight) continue;
      frame[static_cast<size_t>(py * Screen::kWidth + px)] = kArrow[r][c] == 'X' ? 0x000000u : 0xFFFFFFu;
    }
}

// The bands an arrow with its tip on `row` covers.
uint32_t marker_bands(int row) {
  const int first = std::max(row, 0), last = std::min(row + 10, Screen::kHeight - 1);
  uint32_t bands = 0;
  for (int b = first / Screen::kBandH; first <= last && b <= last / Screen::kBandH; ++b) bands |= uint32_t{1} << b;
  return bands;
}
}  // namespace

void SdlBackend::send_frame() {
  {
    // Only the bands that changed since the last frame: a step of a shot
    // touches two or three of the 24.
    std::lock_guard lock(frame_mutex_);
    // The computer's pointer moved: the bands it left are composed again
    // (that erases it) and so are those it goes to, for it to be drawn on.
    uint32_t redo = 0;
    if (marker_moves_ != sent_marker_moves_) {
      if (marker_drawn_) redo |= marker_bands(drawn_marker_row_);
      if (marker_on_) redo |= marker_bands(marker_row_);
    }
    bool any = false;
    for (int b = 0; b < Screen::kBands; ++b) {
      const uint64_t stamp = screen_->band_stamp(b);
      const uint32_t bit = uint32_t{1} << b;
      if (stamp == sent_stamps_[static_cast<size_t>(b)] && !(redo & bit)) continue;
      screen_->compose_band(b, frame_.data());
      sent_stamps_[static_cast<size_t>(b)] = stamp;
      frame_bands_ |= bit;
      any = true;
    }
    // Drawn over whatever the bands under it hold now: where nothing was
    // composed again it is already there, pixel for pixel.
    if (marker_on_) draw_marker(frame_, marker_x_, marker_row_);
    marker_drawn_ = marker_on_;
    drawn_marker_row_ = marker_row_;
    sent_marker_moves_ = marker_moves_;
    // Changed and changed back to stamps already sent cannot happen, but a
    // frame with nothing in it would leave the request unanswered for good.
    if (!any) {
      sent_generation_ = screen_->generation();
      frame_held_since_ns_ = 0;
      return;
    }
  }
  sent_generation_ = screen_->generation();
  frame_wanted_ = false;
  frame_held_since_ns_ = 0;
  ++frames_sent_;
  wake_window_();
}

uint32_t SdlBackend::clock() {
  last_clock_ms_ = monotonic_ns() / 1'000'000;
  return static_cast<uint32_t>(last_clock_ms_);
}

TimeOfDay SdlBackend::time_of_day() { return local_time_of_day(); }

void SdlBackend::idle(uint32_t remaining_ms) {
  idle_polls_ = 0;
  // The wait ends at the first clock reading past its time: the tick that
  // starts `remaining_ms` + 1 after the last reading's.
  wait_end_ns_ = (last_clock_ms_ + static_cast<int64_t>(remaining_ms) + 1) * 1'000'000;
  if (!sleeping_) return;  // frames still keep off the end of the wait
  const int64_t wake = wait_end_ns_;
  const int64_t frames_until = wait_end_ns_ - kFrameMarginNs;
  int64_t now = monotonic_ns();
  if (now >= wake) return;
  // About to sleep: the time for a frame held back at the end of the last wait.
  if (now < frames_until && frame_due()) send_frame();
  std::unique_lock lock(mutex_);
  // Until shortly before the end, a frame request is answered from here and
  // the sleep goes on: returning to the game's wait for it could bring the
  // game back within the wait's last tick, which it would spin through.
  // Input ends the sleep at any time (the layer must see it).
  while (now < frames_until) {
    if (!wakeup_.wait_until(lock, at_ns(frames_until), [&] { return signals_.load() != 0; })) break;
    if (signalled(kInput)) return;
    signals_.fetch_and(~uint32_t{kFrame}, std::memory_order_acq_rel);
    frame_wanted_ = true;
    if (frame_due()) {
      lock.unlock();  // the window thread may be posting input meanwhile
      send_frame();
      lock.lock();
    }
    now = monotonic_ns();
  }
  wakeup_.wait_until(lock, at_ns(wake), [&] { return signalled(kInput); });
}

bool SdlBackend::idle_poll() {
  if (!sleeping_) return false;
  if (idle_polls_ < kEmptyPollsBeforeSleep) {
    ++idle_polls_;
    return false;
  }
  // So many polls in a row found nothing that the game is waiting for input,
  // not between two reads of one step: a frame held back for the end of the
  // last wait can go now, and everything the game drew is on it.
  if (frame_due()) send_frame();
  // No loop of the game polls against a deadline of its own, so the poll can
  // sleep until input or a frame request arrives. The cap only keeps a loop
  // that did from hanging.
  std::unique_lock lock(mutex_);
  wakeup_.wait_for(lock, std::chrono::nanoseconds(kPollSleepNs), [&] { return signals_.load() != 0; });
  return true;
}

// ---------------------------------------------------------------- window thread

void SdlBackend::post_input(std::vector<InputEvent>& events) {
  if (events.empty()) return;
  {
    std::lock_guard lock(mutex_);
    inbox_.insert(inbox_.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    signals_.fetch_or(kInput, std::memory_order_release);
  }
  events.clear();
  wakeup_.notify_one();
}

void SdlBackend::request_frame() {
  {
    std::lock_guard lock(mutex_);
    signals_.fetch_or(kFrame, std::memory_order_release);
  }
  wakeup_.notify_one();
}

uint32_t SdlBackend::take_frame(const ShowFrame& show) {
  std::lock_guard lock(frame_mutex_);
  const uint32_t bands = frame_bands_;
  if (bands == 0) return 0;
  show(frame_.data(), bands);
  frame_bands_ = 0;
  return bands;
}

void SdlBackend::show_frame(const std::function<void(const Rgb* image)>& show) {
  std::lock_guard lock(frame_mutex_);
  show(frame_.data());
}

uint32_t SdlBackend::take_frame(std::vector<Rgb>& image) {
  return take_frame([&](const Rgb* frame, uint32_t bands) {
    image.resize(frame_.size(), kBackground);
    constexpr size_t kBandPixels = static_cast<size_t>(Screen::kBandH * Screen::kWidth);
    for (int b = 0; b < Screen::kBands; ++b)
      if (bands >> b & 1)
        std::memcpy(image.data() + b * kBandPixels, frame + b * kBandPixels, kBandPixels * sizeof(Rgb));
  });
}

}  // namespace topiary
