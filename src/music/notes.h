// The bounce notes: the MIDI output opened once at start-up, and one short
// note-on / note-end pair per bounce.
#pragma once
#include <cstdint>

namespace topiary {

struct Game;

// Opens the default MIDI output and sets MidiReady to 1; with no device at
// all prints "midi---no" at the cursor and sets MidiReady to -1.
void MOPEN(Game& g);
// Key 60 + n at velocity 127 on the first channel, WAIT1(1), then the same
// key at velocity 0, which ends it.
void MON(Game& g, const int16_t& n);

}  // namespace topiary
