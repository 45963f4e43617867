#include "state/helpers.h"

#include <string>

#include "machine/codepage.h"
#include "machine/layer.h"
#include "state/state.h"

namespace topiary {

void WAIT1(Game& g, const int32_t& ms) {
  const uint32_t start = g.io.clock_ms();
  for (;;) {
    // Unsigned difference, read as signed: a wrap of the 32-bit counter
    // neither stalls nor shortens the wait.
    const int32_t elapsed = static_cast<int32_t>(g.io.clock_ms() - start);
    if (elapsed > ms) return;
    // Lets the real window sleep through most of the wait; the spin above
    // still decides when it is over.
    const int64_t remaining = static_cast<int64_t>(ms) - elapsed;
    if (remaining > 0) g.io.idle(static_cast<uint32_t>(remaining));
  }
}

void LOCATE1(Game& g, const float& row, const float& column) {
  g.io.set_cursor(to_whole16(column) - 1, to_whole16(row));
}

void ANYKEY(Game& g) {
  static const std::string prompt = to_cp932("* Push any key *");
  LOCATE1(g, 22, 30);
  g.io.print_text(prompt, Ending::new_line);
  while (!g.io.poll_key().empty()) {
  }
  while (g.io.poll_key().empty()) {
  }
}

}  // namespace topiary
