// The one runner: the whole program, from start-up on, on the headless
// backend's virtual clock, fed from a replay script (hosts/headless/script.h)
// and run to its end or to a chosen time. topiary-replay, the browser's
// replay mode and the tests drive their runs through it; what a snapshot
// does (a file, the page, a check) is theirs.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "hosts/headless/headless.h"
#include "hosts/headless/midi.h"
#include "hosts/headless/script.h"
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {

class ScriptRunner {
 public:
  // `midi_devices`: 1, a MIDI output that keeps every message; 0, none.
  explicit ScriptRunner(const HeadlessOptions& options = {}, int midi_devices = 1);

  using Look = std::function<void(Game&)>;
  using Snapshot = std::function<void(const ReplayStep&, Game&)>;

  // A script's steps: its events go to the backend, its shot and state
  // steps to `snapshot`, each at the first pump at or after its time.
  void load(const std::vector<ReplayStep>& steps, const Snapshot& snapshot);
  // `look` at the game at the first pump at or after `at_ms`; `line` names
  // it in not_reached().
  void at(uint64_t at_ms, Look look, int line = 0);

  // Runs the program to its end and returns its status. The layer sees
  // `through` and `midi_through` when given (decorators of backend and
  // midi, as a recording is), else those two; `started` sees the game
  // before the program starts. Throws FontMissing.
  int run(Backend* through = nullptr, MidiOut* midi_through = nullptr, const Look& started = {});

  // The game, from run() on (and after it, for the final pictures and dumps).
  Game* game() { return game_.get(); }

  struct Missed {
    int line;
    uint64_t at;
  };
  // The snapshots and looks whose time the run never reached.
  std::vector<Missed> not_reached() const;

  HeadlessBackend backend;
  HeadlessMidi midi;

 private:
  struct Planned {
    int line;
    uint64_t at;
    bool done;
  };
  std::vector<Planned> planned_;
  std::unique_ptr<Layer> layer_;
  std::unique_ptr<Game> game_;
};

}  // namespace topiary
