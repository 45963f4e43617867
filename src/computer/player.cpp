/*
 * Turns the planner's chosen shot into timed pointer events and mixes them into the stream the
 * game receives. Each pump forwards the inner backend's events, then reads the game's state and
 * screen to advance a phase, and finally releases the scheduled events that have come due. A
 * computer turn runs from thinking through placing, placed and dragging back to idle; a person's
 * turn just waits to end. The schedule, the phase and the pointer's last planned position carry a
 * turn from one pump to the next.
 */
#include "computer/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "machine/keys.h"
#include "machine/screen.h"
#include "state/state.h"

namespace topiary::computer {
namespace {

bool shows(const Screen& s, int column, int row, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (s.cell(column + static_cast<int>(i), row).byte != static_cast<unsigned char>(text[i])) return false;
  return true;
}

// The play screen's "Time ####" (column 69, row 17): a shot is on.
bool shot_screen(const Screen& s) { return shows(s, 69, 17, "Time"); }
bool prompt_showing(const Screen& s) { return shows(s, 29, 22, "* Push any key *"); }

InputEvent move(int x, int y) {
  InputEvent e;
  e.kind = InputEvent::Move;
  e.x = x;
  e.row = Screen::kHeight - y;
  return e;
}

InputEvent button(bool down) {
  InputEvent e;
  e.kind = down ? InputEvent::ButtonDown : InputEvent::ButtonUp;
  e.button = 0;
  return e;
}

// The person's own pointer, which must not steer the computer's rover.
bool steering(const InputEvent& e) {
  return e.kind == InputEvent::Move || ((e.kind == InputEvent::ButtonDown || e.kind == InputEvent::ButtonUp) && e.button == 0);
}

// Clock readings wrap at 32 bits.
bool due(uint32_t at, uint32_t now) { return static_cast<int32_t>(now - at) >= 0; }

}  // namespace

// Parses into a local copy, so a rejected word leaves the caller's sides unchanged.
bool parse_sides(std::string_view word, Sides& sides) {
  Sides s;
  if (word.empty() || word.size() > 2) return false;
  for (char c : word) {
    bool* side = c == 'A' || c == 'a' ? &s.a : c == 'B' || c == 'b' ? &s.b : nullptr;
    if (!side || *side) return false;  // not a side, or one twice ("AA")
    *side = true;
  }
  sides = s;
  return true;
}

Player::Player(Backend& inner, const PlayerOptions& options) : inner_(inner), options_(options) {}

// A planning thread writes into this object's members, so destruction waits until the plan is
// finished.
Player::~Player() {
  if (worker_.joinable()) worker_.join();
}

std::vector<Player::Turn> Player::turns() const {
  std::lock_guard<std::mutex> lock(turns_mutex_);
  return turns_;
}

bool Player::idle_poll() {
  if (!acting()) return inner_.idle_poll();
  // The window would sleep until input comes; the input is ours to make:
  // a wait until our next event instead (or a moment, while we think).
  uint32_t ms = 2;
  if (!schedule_.empty()) {
    // Signed, so an overdue event gives a negative wait: 5 ms late becomes -5, clamped to 0, and
    // no idling is done. The 20 ms ceiling keeps the state and screen checked during longer gaps.
    const int32_t until = static_cast<int32_t>(schedule_.front().at - inner_.clock());
    ms = static_cast<uint32_t>(std::clamp(until, 0, 20));
  }
  if (ms > 0) inner_.idle(ms);
  return true;
}

void Player::end_turn() {
  if (phase_ == Phase::idle) return;
  if (phase_ != Phase::person && options_.show_pointer) options_.show_pointer(false, px_, Screen::kHeight - py_);
  phase_ = Phase::idle;
  schedule_.clear();
}

void Player::start_turn(uint32_t now) {
  const Game& g = *game_;
  if (!options_.sides.plays(g.Side)) {
    // This phase is kept until the turn ends, so a change of sides halfway through does not start
    // a plan for the shot in progress.
    phase_ = Phase::person;
    return;
  }
  phase_ = Phase::thinking;
  view_ = View::of(g);
  {
    std::lock_guard<std::mutex> lock(turns_mutex_);
    turns_.push_back({g.FieldNo, g.Side, {}, now, 0, 0, 0});
  }
  plan_ready_ = false;
  // Copied here because the setters may change the options while the worker is running.
  const uint64_t seed = options_.seed;
  const Level level = options_.level;
  // A turn given up while thinking leaves its thread unjoined. Assigning a new thread over a
  // joinable one would terminate the program, and the planner serves one thread at a time, so this
  // blocks until the old plan is done.
  if (worker_.joinable()) worker_.join();
  if (!planner_) planner_ = std::make_unique<Planner>();
  planner_->set_between_shots(options_.between_shots);
  if (options_.threaded) {
    worker_ = std::thread([this, seed, level] {
      plan_ = planner_->plan(view_, level, seed);
      plan_ready_.store(true, std::memory_order_release);
    });
  } else {
    plan_ = planner_->plan(view_, level, seed);
    plan_ready_ = true;
  }
}

// Schedules moves about every 16 ms, the last exactly at from + ms: 400 ms gives 25 steps. A
// quarter of the way in time, the easing has covered about 0.16 of the distance. The pointer's
// position jumps to the target at once, so a glide scheduled next starts from there. Events are
// only appended, so callers must schedule in time order.
void Player::glide(uint32_t from, uint32_t ms, int x, int y) {
  const int x0 = px_, y0 = py_;
  const uint32_t steps = std::max<uint32_t>(1, ms / kStepMs);
  for (uint32_t n = 1; n <= steps; ++n) {
    const float f = static_cast<float>(n) / static_cast<float>(steps);
    // Eased: quick in the middle, slow at both ends, as a hand moves.
    const float e = f * f * (3 - 2 * f);
    at(from + n * ms / steps, move(x0 + static_cast<int>(std::lround(static_cast<float>(x - x0) * e)),
                                   y0 + static_cast<int>(std::lround(static_cast<float>(y - y0) * e))));
  }
  px_ = x, py_ = y;
}

void Player::take_plan(uint32_t now) {
  if (worker_.joinable()) worker_.join();
  shot_ = plan_.shot;
  {
    std::lock_guard<std::mutex> lock(turns_mutex_);
    if (!turns_.empty()) {
      turns_.back().plan = plan_;
      turns_.back().ready_ms = now;
    }
  }
  // The button goes down 480 ms from now and up at 550 ms, after the pointer has arrived.
  glide(now, kGlideMs, shot_.x, shot_.y);
  at(now + kGlideMs + 80, button(true));
  at(now + kGlideMs + 150, button(false));
  phase_ = Phase::placing;
}

void Player::observe(const Screen& screen, uint32_t now) {
  const Game& g = *game_;
  const bool on = shot_screen(screen);
  // These tests run in order and one call may pass several of them: with an unthreaded planner, a
  // turn goes from idle through thinking to placing within a single pump.
  if (phase_ != Phase::idle && (!on || g.MoverActive(1) == 1)) end_turn();  // launched, or given up
  if (phase_ == Phase::idle && on && g.MoverActive(1) == 0 && g.FieldNo >= 1) start_turn(now);
  if (phase_ == Phase::thinking && plan_ready_.load(std::memory_order_acquire)) take_plan(now);
  // The schedule empties only when pump has sent the button's release, so this is reached in a
  // later pump than the click.
  if (phase_ == Phase::placing && schedule_.empty()) phase_ = Phase::placed;
  // Exact comparison works because the spot is in whole units, which a float holds exactly at this
  // size.
  if (phase_ == Phase::placed && g.MoverX(1) == static_cast<float>(shot_.x) &&
      g.MoverY(1) == static_cast<float>(shot_.y)) {
    // The rover stands; the game waits its second, then reads the drag.
    // The drag is made where it fits in the window, its vector unchanged.
    const int sx = std::clamp(shot_.x, std::max(0, -shot_.dx), std::min(Screen::kWidth - 1, Screen::kWidth - 1 - shot_.dx));
    // Here the range is 1..kHeight, because an event's row is kHeight - y and must stay within
    // 0..kHeight - 1.
    const int sy = std::clamp(shot_.y, std::max(1, 1 - shot_.dy), std::min(Screen::kHeight, Screen::kHeight - shot_.dy));
    const uint32_t press = now + kLaunchPauseMs + kMarginMs;
    // The pointer already rests on the shot's spot, so it moves only if the clamping shifted the
    // press. That glide ends 250 ms before the press.
    if (sx != px_ || sy != py_) glide(now + kLaunchPauseMs - kGlideMs, kGlideMs, sx, sy);
    at(press, button(true));
    glide(press + 30, kDragMs, sx + shot_.dx, sy + shot_.dy);
    at(press + 30 + kDragMs + 40, button(false));
    {
      std::lock_guard<std::mutex> lock(turns_mutex_);
      if (!turns_.empty()) turns_.back().drag_from_ms = press, turns_.back().drag_to_ms = press + 30 + kDragMs + 40;
    }
    phase_ = Phase::dragging;
  }

  // With no person at either side, the prompts answer themselves too.
  const bool prompt = options_.sides.a && options_.sides.b && prompt_showing(screen);
  // Set only when the prompt first appears; renewing it on every pump would put the answer off
  // forever.
  if (prompt && !prompt_seen_) prompt_due_ = now + options_.prompt_pause_ms;
  prompt_seen_ = prompt;
}

void Player::pump(std::vector<InputEvent>& events, const Screen& screen) {
  // Marks where this pump's events begin, so that those the caller already had in the list are not
  // filtered.
  const size_t before = events.size();
  inner_.pump(events, screen);
  if (!game_ || !options_.sides.any()) return;
  const uint32_t now = inner_.clock();
  observe(screen, now);
  // Taken after observe, so the person's pointer is held back from the very pump that starts the
  // computer's turn. Keys and other buttons still get through.
  const bool mine = phase_ != Phase::idle && phase_ != Phase::person;
  if (mine)
    events.erase(std::remove_if(events.begin() + static_cast<long>(before), events.end(), steering), events.end());
  size_t n = 0;
  while (n < schedule_.size() && due(schedule_[n].at, now)) {
    const InputEvent& e = schedule_[n].event;
    events.push_back(e);
    if (e.kind == InputEvent::Move && options_.show_pointer) options_.show_pointer(true, e.x, e.row);
    ++n;
  }
  schedule_.erase(schedule_.begin(), schedule_.begin() + static_cast<long>(n));
  if (prompt_seen_ && due(prompt_due_, now)) {
    InputEvent key;
    key.kind = InputEvent::Keys;
    key.entries = *key_entries("Enter");
    events.push_back(key);
    ++prompts_answered_;
    // A prompt still showing at the next pump counts as new and gets another Enter after a full
    // pause.
    prompt_seen_ = false;
    prompt_due_ = now + 0x7FFFFFFF;
  }
}

}  // namespace topiary::computer
