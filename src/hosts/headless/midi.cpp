/*
 * Opening counts each attempt and succeeds only with a device count above zero.
 */
#include "hosts/headless/midi.h"

namespace topiary {

bool HeadlessMidi::open_default() {
  ++opens;
  open_ = devices_ > 0;
  return open_;
}

void HeadlessMidi::send_short(uint32_t message) { messages.emplace_back(backend_.elapsed(), message); }

}  // namespace topiary
