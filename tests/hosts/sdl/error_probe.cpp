// The program's own stops in the real window: key e makes run-time error 5
// (a colour out of range), key o error 6 (a conversion overflow), and Ctrl+C
// the break pause. The errors are reported as the program reports them: the
// report, a key, status 3. The pause ends the program after its key: status 0.
#include <cstdio>
#include <string>

#include "machine/convert.h"
#include "machine/errors.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"

using namespace topiary;

namespace {

int probe(Layer& io) {
  io.set_cursor(0, 5);
  io.print_text("error probe", Ending::new_line);
  std::puts("ready");
  std::fflush(stdout);
  try {
    for (;;) {
      const std::string k = io.poll_key();  // Ctrl+C pauses in here, then ends
      if (k == "e") io.set_text_colour(16);
      if (k == "o") io.print_formatted("#####", {static_cast<double>(to_whole16(40000.0f))});
    }
  } catch (const RuntimeError& error) {
    std::printf("error %d\n", error.number);
    std::fflush(stdout);
    try {
      io.report_error(error, true);
    } catch (const ProgramEnd&) {
    }
    std::puts("reported");
    return 3;
  } catch (const WindowClosed&) {
    std::puts("closed");
    return 0;
  } catch (const ProgramEnd&) {
    std::puts("ended");
    return 0;
  }
}

}  // namespace

int main() { return run_with_window(probe); }
