/*
 * A system without devices refuses to open, yet each attempt still adds to opens.
 */
#include "hosts/headless/sound_capture.h"

namespace topiary {

bool SoundCapture::open_default() {
  ++opens;
  open_ = devices_ > 0;
  return open_;
}

void SoundCapture::send_short(uint32_t message) { messages.emplace_back(backend_.elapsed(), message); }

}  // namespace topiary
