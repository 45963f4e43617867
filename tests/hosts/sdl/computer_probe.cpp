// topiary-run --computer SIDES --level LEVEL --record FILE, hooked up as the
// program hooks it up, plus the game's state at the end of the session
// written to FILE.state.json, for comparing with the journal's replay.
#include <cstdio>
#include <fstream>
#include <string>

#include "computer/player.h"
#include "inspect/state_dump.h"
#include "hosts/journal/session.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "shell/program.h"
#include "state/state.h"

using namespace topiary;

int main(int argc, char** argv) {
  computer::PlayerOptions options;
  if (argc != 4 || !computer::parse_sides(argv[2], options.sides) || !computer::parse_level(argv[3], options.level)) {
    std::fprintf(stderr, "usage: computer_probe FILE A|B|AB easy|normal|hard\n");
    return 2;
  }
  const std::string path = argv[1];
  return run_with_window([&](Layer& window) {
    auto& sdl = dynamic_cast<SdlBackend&>(window.backend());
    options.show_pointer = [&sdl](bool visible, int x, int row) { sdl.show_marker(visible, x, row); };
    computer::Player player(window.backend(), options);
    Layer layer(player, window.sound());
    return journal::record_session(layer, path, kProgramVersion, [&](Layer& io) {
      Game g(io);
      player.watch(g);
      int status = run_program_in(g);
      std::ofstream(path + ".state.json") << dump_lines(dump_game(g));
      return status;
    });
  });
}
