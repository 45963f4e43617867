#include "shell/game_start.h"
#include "shell/program.h"

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "palette/palettes.h"
#include "platform/errors.h"
#include "platform/layer.h"
#include "screens/play_screen.h"
#include "state/helpers.h"
#include "state/state.h"
#include "state/tables.h"

namespace topiary {
namespace {

// Until the menus and the play loop exist the program lays out the gardens
// and shows garden 1 as a game would, then waits for a key.
void program_body(Game& g) {
  Layer& io = g.io;
  set_startup_values(g);  // with DFWALL in its place
  SETFD(g, g.FieldCount, g.ObjectCount);
  io.clear_screen(ClearMode::all);
  start_game(g);
  start_garden(g);
  FRESH1(g);
  SCORE(g);
  ANYKEY(g);
  io.end_program();
}

}  // namespace

int run_program(Layer& io) {
  Game g(io);
  return run_program_in(g);
}

int run_program_in(Game& g) {
  Layer& io = g.io;
  try {
    program_body(g);
  } catch (const ProgramEnd&) {
    return 0;
  } catch (const RuntimeError& error) {
    try {
      io.report_error(error, true);
    } catch (const ProgramEnd&) {
    }
    return 3;
  }
  return 0;
}

}  // namespace topiary
