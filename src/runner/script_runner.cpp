/*
 * Plans looks at the game, then runs the program with them. Each look becomes an action scheduled
 * on the backend, which calls it back during the run, so looks and script steps must be added
 * before the run starts. Whatever the callbacks never marked as done is reported as missed.
 */
#include "runner/script_runner.h"

#include <utility>

#include "shell/program.h"

namespace topiary {

void Runner::at(uint64_t at_ms, Look look, int line) {
  // The action keeps the index, not a reference, because later calls can grow planned_ and move
  // its elements.
  const size_t index = planned_.size();
  planned_.push_back({line, at_ms, false});
  // Planned before the run, looked at during it: the game exists by then.
  schedule_(at_ms, [this, index, look = std::move(look)] {
    planned_[index].done = true;
    look(*game_);
  });
}

std::vector<Runner::Missed> Runner::not_reached() const {
  std::vector<Missed> missed;
  for (const Planned& p : planned_)
    if (!p.done) missed.push_back({p.line, p.at});
  return missed;
}

int Runner::run_program_on(Backend& backend, SoundOut& sound, const Look& started) {
  // The game is built on the layer, so the layer comes first.
  layer_ = std::make_unique<Layer>(backend, sound);
  game_ = std::make_unique<Game>(*layer_);
  if (started) started(*game_);
  return run_program_in(*game_);
}

ScriptRunner::ScriptRunner(const HeadlessOptions& options, int midi_devices)
    : Runner([this](uint64_t at_ms, std::function<void()> action) { backend.add_action(at_ms, std::move(action)); }),
      backend(options),
      sound(backend, midi_devices) {}

void ScriptRunner::load(const std::vector<ReplayStep>& steps, const Snapshot& snapshot) {
  for (const ReplayStep& s : steps) {
    // Both are captured by value, since the action runs after load has returned.
    if (s.kind == ReplayStep::event) backend.add_event(s.at, s.input);
    else at(s.at, [snapshot, s](Game& g) { snapshot(s, g); }, s.line);
  }
}

int ScriptRunner::run(Backend* through, SoundOut* sound_through, const Look& started) {
  return run_program_on(through ? *through : static_cast<Backend&>(backend),
                        sound_through ? *sound_through : static_cast<SoundOut&>(sound), started);
}

}  // namespace topiary
