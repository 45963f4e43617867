#include "shell/program.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/layer.h"

namespace topiary {
namespace {

// Until the menus exist the program shows its name and waits for a key.
void program_body(Layer& io) {
  io.clear_screen(ClearMode::all);
  io.set_cursor(34, 11);
  io.print_text(to_cp932("Topiary-Run"), Ending::new_line);
  for (;;)
    if (!io.poll_key().empty()) io.end_program();
}

}  // namespace

int run_program(Layer& io) {
  try {
    program_body(io);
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
