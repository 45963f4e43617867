#include "shell/program.h"

#include "machine/errors.h"
#include "machine/layer.h"
#include "shell/startup.h"
#include "state/state.h"

namespace topiary {

int run_program(Layer& io) {
  Game g(io);
  return run_program_in(g);
}

int run_program_in(Game& g) {
  Layer& io = g.io;
  try {
    start_up(g);  // ends in the main menu, which ends the program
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
