#include "hosts/web/browser_sound.h"

#include <emscripten.h>

namespace topiary {
namespace {

// `late_ms`: how far the game's clock is behind the page's as it sends.
EM_JS(void, web_midi_send, (uint32_t message, double late_ms), { topiaryPage.midi(message >>> 0, late_ms); });
EM_JS(void, web_beep, (), { topiaryPage.beep(); });

}  // namespace

bool BrowserSound::open_default() {
  open_ = true;
  return true;
}

void BrowserSound::send_short(uint32_t message) {
  messages.emplace_back(backend_.elapsed_ms(), message);
  if (!open_) return;
  held_.track(message);
  web_midi_send(message, backend_.lag_ms());
}

void BrowserSound::close() {
  // As on the desktop: whatever is still held ends, so nothing keeps sounding.
  if (open_)
    for (uint32_t m : held_.endings()) web_midi_send(m, backend_.lag_ms());
  open_ = false;
}

void BrowserSound::beep() {
  beeps.push_back(backend_.elapsed_ms());
  web_beep();
}

}  // namespace topiary
