// The computer player: a Backend between the window and the game that, on
// the computer's turns, moves the pointer, clicks and drags as a person
// would. Its input goes the way a person's goes, so whatever records the
// game above it (a journal) records ordinary pointer events, which replay
// without it.
//
// It watches the game's state and screen, never changes them, and plans
// off the game's thread (or, where there are no threads, within one pump).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "computer/planner.h"
#include "machine/backend.h"

namespace topiary {

struct Game;

namespace computer {

struct Sides {
  bool a = false, b = false;
  bool any() const { return a || b; }
  bool plays(float side) const { return (side == 1 && a) || (side == 2 && b); }
};
// "A", "B" or "AB" (either order, either case); false for anything else.
bool parse_sides(std::string_view word, Sides& sides);

struct PlayerOptions {
  Sides sides;
  Level level = Level::normal;
  uint64_t seed = 0;
  // Plan on a thread of its own; off: within the pump that starts the turn,
  // so that a virtual clock sees it take no time (tests, the browser).
  bool threaded = true;
  // Called between the shots it tries while planning within a pump: where
  // the game has the page's one thread, to hand the page back now and then.
  std::function<void()> between_shots;
  // With both sides its own: how long a "Push any key" prompt stands
  // before it answers it.
  uint32_t prompt_pause_ms = 3000;
  // Where its pointer is, in client pixels (row from the top), for a host
  // that shows it; visible false when its turn is over.
  std::function<void(bool visible, int x, int row)> show_pointer;
};

class Player final : public Backend {
 public:
  Player(Backend& inner, const PlayerOptions& options);
  ~Player() override;

  // The game whose state it reads. Until then it passes everything through.
  void watch(const Game& game) { game_ = &game; }
  // Who it plays and how well, from the next turn on (the page's control).
  void set_sides(Sides sides) { options_.sides = sides; }
  void set_level(Level level) { options_.level = level; }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override { return inner_.clock(); }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void idle(uint32_t remaining_ms) override { inner_.idle(remaining_ms); }
  bool idle_poll() override;

  // What it has done, for tests and the benchmark.
  struct Turn {
    float field = 0, side = 0;
    Plan plan;
    uint32_t asked_ms = 0, ready_ms = 0;  // clock readings at the turn's start and the plan's
    uint32_t drag_from_ms = 0, drag_to_ms = 0;
  };
  std::vector<Turn> turns() const;
  int prompts_answered() const { return prompts_answered_; }

  // Milliseconds its pointer takes to glide to the spot, and for the drag.
  static constexpr uint32_t kGlideMs = 400, kDragMs = 500, kStepMs = 16;
  // After the click that places the rover: the game's second, and a margin.
  static constexpr uint32_t kLaunchPauseMs = 1000, kMarginMs = 250;

 private:
  enum class Phase { idle, person, thinking, placing, placed, dragging };
  void observe(const Screen& screen, uint32_t now);
  void start_turn(uint32_t now);
  void take_plan(uint32_t now);
  void glide(uint32_t from, uint32_t ms, int x, int y);
  void at(uint32_t t, InputEvent e) { schedule_.push_back({t, std::move(e)}); }
  void end_turn();
  bool acting() const { return phase_ == Phase::thinking || !schedule_.empty() || phase_ == Phase::placed; }

  Backend& inner_;
  PlayerOptions options_;
  const Game* game_ = nullptr;
  std::unique_ptr<Planner> planner_;  // made at the first plan: it loads a font

  Phase phase_ = Phase::idle;
  struct Timed {
    uint32_t at;
    InputEvent event;
  };
  std::vector<Timed> schedule_;  // in time order
  int px_ = 320, py_ = 216;      // its pointer, drawing units
  Shot shot_;

  std::thread worker_;
  std::atomic<bool> plan_ready_{false};
  Plan plan_;
  View view_;

  mutable std::mutex turns_mutex_;
  std::vector<Turn> turns_;

  bool prompt_seen_ = false;
  uint32_t prompt_due_ = 0;
  int prompts_answered_ = 0;
};

}  // namespace computer
}  // namespace topiary
