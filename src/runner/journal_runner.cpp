/*
 * Replays a recorded session by running the whole program against the journal's backend and sound.
 */
#include "runner/journal_runner.h"

#include <utility>

namespace topiary {

JournalRunner::JournalRunner(const journal::Journal& journal, uint64_t until_ms)
    : Runner([this](uint64_t at_ms, std::function<void()> action) { backend.add_action(at_ms, std::move(action)); }),
      backend(journal, until_ms),
      sound(backend) {}

int JournalRunner::run() {
  const int status = run_program_on(backend, sound, {});
  // A run stopped early has no ending to compare, so it is finished only when the cursor already
  // holds a failure.
  if (!backend.stopped() || !backend.cursor().failure().empty()) backend.cursor().finish(status);
  return status;
}

}  // namespace topiary
