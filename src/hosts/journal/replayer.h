// Replaying headless: a Backend and a SoundOut that answer the game from a
// journal instead of a window. The screen is the layer's own, so the
// pictures are the ones the window showed.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/cursor.h"
#include "machine/sound_out.h"

namespace topiary::journal {

class ReplayBackend : public Backend {
 public:
  // From `until_ms` of the session on, every pump reports the window closed.
  // A journal's clock may stand still while its pumps go on, so `until_ms`
  // also ends the run after the pumps a window could make by then: at most
  // kPumpsPerMs for each ms.
  explicit ReplayBackend(const Journal& journal, uint64_t until_ms = UINT64_MAX);
  static constexpr uint64_t kPumpsPerMs = 10'000;

  // Runs `action` at the first pump at or after `at_ms` of the session,
  // before that pump's input reaches the game.
  void add_action(uint64_t at_ms, std::function<void()> action);

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  bool idle_poll() override { return cursor_.slept(); }

  Cursor& cursor() { return cursor_; }
  uint64_t session_ms() const { return cursor_.session_ms(); }
  // Ends the run at the next pump, as a closed window would.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // The run was ended by the pumps' bound, not by the session's time.
  bool outran_until() const { return outran_; }
  uint64_t pumps() const { return pumps_; }

 private:
  void run_due_actions();

  Cursor cursor_;
  uint64_t until_ms_;
  uint64_t until_pumps_;
  uint64_t pumps_ = 0;
  bool stopped_ = false, outran_ = false;
  TimeOfDay last_time_;
  std::vector<std::pair<uint64_t, std::function<void()>>> actions_;  // sorted by time
  size_t next_action_ = 0;
};

// The sound of a replay: the device's answers come from the journal, and
// every note and beep is kept with its session time.
class ReplaySound : public SoundOut {
 public:
  explicit ReplaySound(ReplayBackend& backend) : backend_(backend) {}
  int device_count() override;
  bool open_default() override;
  void send_short(uint32_t message) override { messages.emplace_back(backend_.session_ms(), message); }
  void close() override {}
  void beep() override { beeps.push_back(backend_.session_ms()); }

  // (session ms, packed message), in the order sent.
  std::vector<std::pair<uint64_t, uint32_t>> messages;
  std::vector<uint64_t> beeps;  // session times of every beep

 private:
  ReplayBackend& backend_;
};

}  // namespace topiary::journal
