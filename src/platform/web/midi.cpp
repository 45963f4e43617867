/*
 * Logs each short message with the backend's elapsed time, open or not, and passes it to the page
 * only while open; closing first turns all notes off.
 */
#include "platform/web/midi.h"

#include <emscripten.h>

namespace topiary {
namespace {

// WebAssembly hands the word to JavaScript as signed; >>> 0 makes it unsigned again.
EM_JS(void, web_midi_send, (uint32_t message), { topiaryPage.midi(message >>> 0); });
EM_JS(void, web_midi_all_off, (), { topiaryPage.midiAllOff(); });

}  // namespace

bool WebMidi::open_default() {
  open_ = true;
  return true;
}

void WebMidi::send_short(uint32_t message) {
  messages.emplace_back(backend_.elapsed_ms(), message);
  if (open_) web_midi_send(message);
}

void WebMidi::close() {
  if (open_) web_midi_all_off();
  open_ = false;
}

}  // namespace topiary
