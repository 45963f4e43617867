// The headless twin of the window: an in-memory screen, a virtual clock that
// advances exactly 1 ms at every pump, and input from a script of timed events.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "hosts/headless/script.h"

namespace topiary {

// Ten virtual minutes: far longer than any test or replay needs, and spun
// through in well under a second when nothing comes.
inline constexpr uint64_t kDefaultEndMs = 600'000;

struct HeadlessOptions {
  uint32_t clock_start = 0;
  TimeOfDay start_time{12, 0, 0};
  // From this virtual time on every pump reports the window closed, so a
  // program waiting for input that never comes still ends.
  uint64_t end_ms = kDefaultEndMs;
  // Sleep as the window does: after as many empty polls in a row as the
  // window allows, an empty poll lets virtual time pass until the next
  // scripted event (at most a second), as the window's sleep lets real time
  // pass. Off, an empty poll costs nothing and time moves only by pumps.
  bool sleep_like_window = false;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const HeadlessOptions& options = {});

  // One event a line, '#' comments, T in virtual ms since the start:
  //   T key NAME | T move X Y | T down left|right | T up left|right | T close
  // (hosts/headless/script.h reads them).
  void load_script(std::string_view script);  // throws ScriptError
  void add_event(uint64_t at_ms, const InputEvent& event);
  // Runs `action` at the first pump at or after `at_ms`, in turn with the
  // events due then; a tool's snapshots use it.
  void add_action(uint64_t at_ms, std::function<void()> action);
  // Ends the run at the pump under way, or else at the next one.
  void end_now() { end_ms_ = elapsed_ < end_ms_ ? elapsed_ : end_ms_; }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override { return options_.clock_start + static_cast<uint32_t>(elapsed_); }
  TimeOfDay time_of_day() override;
  void idle(uint32_t) override { idle_polls_ = 0; }
  bool idle_poll() override;

  uint64_t elapsed() const { return elapsed_; }  // virtual ms since the start
  bool ended() const { return elapsed_ >= end_ms_; }  // the end time has come
  bool events_pending() const { return next_ < script_.size(); }

 private:
  struct Timed {
    uint64_t at;
    InputEvent event;
    std::function<void()> action;  // set: run it instead of delivering the event
  };
  void insert(Timed timed);

  HeadlessOptions options_;
  uint64_t elapsed_ = 0;
  uint64_t end_ms_;
  std::vector<Timed> script_;
  size_t next_ = 0;
  int idle_polls_ = 0;  // consecutive polls that found nothing
};

}  // namespace topiary
