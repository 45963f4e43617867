// topiary-run --record FILE, plus the game's state at the end of the session
// written to FILE.state.json: what the recorded window session ended with,
// for comparing with the journal's headless replay.
#include <cstdio>
#include <fstream>
#include <string>

#include "inspect/state_dump.h"
#include "hosts/journal/session.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "shell/program.h"
#include "state/state.h"

using namespace topiary;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_probe FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  return run_with_window([&](Layer& window) {
    return journal::record_session(window, path, kProgramVersion, [&](Layer& layer) {
      Game g(layer);
      int status = run_program_in(g);
      std::ofstream(path + ".state.json") << dump_lines(dump_game(g));
      return status;
    });
  });
}
