// The runner on a journal: a session recorded in the window, replayed
// headless, the game answered from the journal as it was there, to the
// session's end or to a chosen session time. Looks are planned in session
// milliseconds. Desktop only, as the journal is.
#pragma once
#include <cstdint>

#include "hosts/journal/cursor.h"
#include "hosts/journal/replayer.h"
#include "runner/script_runner.h"

namespace topiary {

class JournalRunner : public Runner {
 public:
  // From `until_ms` of the session on, the run ends as a closed window would.
  explicit JournalRunner(const journal::Journal& journal, uint64_t until_ms = UINT64_MAX);

  // Runs the program to its end and returns its status; a run that was not
  // stopped must have ended as the session did. Throws JournalMismatch
  // where the game leaves the recorded path, FontMissing.
  int run();

  journal::ReplayBackend backend;
  journal::ReplaySound sound;
};

}  // namespace topiary
