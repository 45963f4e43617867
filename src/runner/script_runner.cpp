#include "runner/script_runner.h"

#include <utility>

#include "shell/program.h"

namespace topiary {

ScriptRunner::ScriptRunner(const HeadlessOptions& options, int midi_devices)
    : backend(options), midi(backend, midi_devices) {}

void ScriptRunner::load(const std::vector<ReplayStep>& steps, const Snapshot& snapshot) {
  for (const ReplayStep& s : steps) {
    if (s.kind == ReplayStep::event) backend.add_event(s.at, s.input);
    else at(s.at, [snapshot, s](Game& g) { snapshot(s, g); }, s.line);
  }
}

void ScriptRunner::at(uint64_t at_ms, Look look, int line) {
  const size_t index = planned_.size();
  planned_.push_back({line, at_ms, false});
  // Planned before the run, looked at during it: the game exists by then.
  backend.add_action(at_ms, [this, index, look = std::move(look)] {
    planned_[index].done = true;
    look(*game_);
  });
}

int ScriptRunner::run(Backend* through, MidiOut* midi_through, const Look& started) {
  layer_ = std::make_unique<Layer>(through ? *through : static_cast<Backend&>(backend));
  layer_->attach_midi(midi_through ? *midi_through : static_cast<MidiOut&>(midi));
  game_ = std::make_unique<Game>(*layer_);
  if (started) started(*game_);
  return run_program_in(*game_);
}

std::vector<ScriptRunner::Missed> ScriptRunner::not_reached() const {
  std::vector<Missed> missed;
  for (const Planned& p : planned_)
    if (!p.done) missed.push_back({p.line, p.at});
  return missed;
}

}  // namespace topiary
