// The headless twin of the window: an in-memory screen, a virtual clock that
// advances exactly 1 ms at every pump, and input from a script of timed events.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace topiary {

struct ScriptError : std::runtime_error {
  ScriptError(int at_line, const std::string& message)
      : std::runtime_error("line " + std::to_string(at_line) + ": " + message), line(at_line) {}
  int line;
};

struct HeadlessOptions {
  uint32_t clock_start = 0;
  TimeOfDay start_time{12, 0, 0};
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(const HeadlessOptions& options = {});

  // One event a line, '#' comments, T in virtual ms since the start:
  //   T key NAME | T move X Y | T down left|right | T up left|right | T close
  void load_script(std::string_view script);  // throws ScriptError
  void add_event(uint64_t at_ms, const InputEvent& event);

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override { return options_.clock_start + static_cast<uint32_t>(elapsed_); }
  TimeOfDay time_of_day() override;
  void beep() override { beeps.push_back(elapsed_); }

  uint64_t elapsed() const { return elapsed_; }  // virtual ms since the start
  bool events_pending() const { return next_ < script_.size(); }
  std::vector<uint64_t> beeps;                   // virtual times of every beep

 private:
  struct Timed {
    uint64_t at;
    InputEvent event;
  };
  HeadlessOptions options_;
  uint64_t elapsed_ = 0;
  std::vector<Timed> script_;
  size_t next_ = 0;
};

}  // namespace topiary
