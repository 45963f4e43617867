// The one runner: the whole program, from start-up on, on a virtual clock,
// answered either from a replay script (hosts/headless/script.h) on the
// headless backend or from a journal recorded in the window
// (hosts/journal), and run to its end or to a chosen time. topiary-replay,
// the browser's replay mode and the tests drive their runs through it; what
// a snapshot does (a file, the page, a check) is theirs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/headless/script.h"
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {

// What both kinds of run share: looks at the game planned at times, and
// the layer and the game made when the run starts.
class Runner {
 public:
  using Look = std::function<void(Game&)>;

  // `look` at the game at the first pump at or after `at_ms`; `line` names
  // it in not_reached().
  void at(uint64_t at_ms, Look look, int line = 0);

  // The game, from the run's start on (and after it, for the final
  // pictures and dumps).
  Game* game() { return game_.get(); }

  struct Missed {
    int line;
    uint64_t at;
  };
  // The looks whose time the run never reached.
  std::vector<Missed> not_reached() const;

 protected:
  using Schedule = std::function<void(uint64_t, std::function<void()>)>;
  // `schedule` hands an action to the run's backend for its time.
  explicit Runner(Schedule schedule) : schedule_(std::move(schedule)) {}
  ~Runner() = default;
  // The program on `backend` and `sound`; `started` sees the game first.
  // Throws FontMissing.
  int run_program_on(Backend& backend, SoundOut& sound, const Look& started);

 private:
  struct Planned {
    int line;
    uint64_t at;
    bool done;
  };
  Schedule schedule_;
  std::vector<Planned> planned_;
  std::unique_ptr<Layer> layer_;
  std::unique_ptr<Game> game_;
};

// A script's run on the headless backend.
class ScriptRunner : public Runner {
 public:
  // `midi_devices`: 1, a MIDI output that keeps every message; 0, none
  // (the messages and beeps are kept either way).
  explicit ScriptRunner(const HeadlessOptions& options = {}, int midi_devices = 1);

  using Snapshot = std::function<void(const ReplayStep&, Game&)>;
  // A script's steps: its events go to the backend, its shot and state
  // steps to `snapshot`, each at the first pump at or after its time.
  void load(const std::vector<ReplayStep>& steps, const Snapshot& snapshot);

  // Runs the program to its end and returns its status. The layer sees
  // `through` and `sound_through` when given (decorators of backend and
  // sound, as a recording is), else those two; `started` sees the game
  // before the program starts. Throws FontMissing.
  int run(Backend* through = nullptr, SoundOut* sound_through = nullptr, const Look& started = {});

  HeadlessBackend backend;
  SoundCapture sound;
};

}  // namespace topiary
