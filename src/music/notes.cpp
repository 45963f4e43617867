#include "music/notes.h"

#include "machine/layer.h"
#include "state/helpers.h"
#include "state/state.h"

namespace topiary {
namespace {

// Note-on, first channel, key 60: status 0x90 | key << 8 | velocity << 16.
constexpr uint32_t kNoteStart = 0x7F3C90;  // velocity 127
constexpr uint32_t kNoteEnd = 0x003C90;    // velocity 0 ends the note

uint32_t with_offset(uint32_t message, int16_t n) {
  // 32-bit arithmetic, as the packed message is built.
  return message + static_cast<uint32_t>(256 * static_cast<int32_t>(n));
}

}  // namespace

void MOPEN(Game& g) {
  SoundOut& out = g.io.sound();
  if (out.device_count() == 0) {
    g.io.print_text("midi---no", Ending::new_line);
    g.MidiReady = -1;
    return;
  }
  g.MidiReady = 1;
  // A failed open is not examined: the notes then go nowhere.
  if (out.open_default()) g.MidiHandle = 1;
}

void MON(Game& g, const int16_t& n) {
  static const int32_t one_ms = 1;
  SoundOut& out = g.io.sound();
  out.send_short(with_offset(kNoteStart, n));
  WAIT1(g, one_ms);
  out.send_short(with_offset(kNoteEnd, n));
}

}  // namespace topiary
