#include "hosts/web/midi.h"

#include <emscripten.h>

namespace topiary {
namespace {

// `late_ms`: how far the game's clock is behind the page's as it sends.
EM_JS(void, web_midi_send, (uint32_t message, double late_ms), { topiaryPage.midi(message >>> 0, late_ms); });

}  // namespace

bool WebMidi::open_default() {
  open_ = true;
  return true;
}

void WebMidi::send_short(uint32_t message) {
  messages.emplace_back(backend_.elapsed_ms(), message);
  if (!open_) return;
  held_.track(message);
  web_midi_send(message, backend_.lag_ms());
}

void WebMidi::close() {
  // As on the desktop: whatever is still held ends, so nothing keeps sounding.
  if (open_)
    for (uint32_t m : held_.endings()) web_midi_send(m, backend_.lag_ms());
  open_ = false;
}

}  // namespace topiary
