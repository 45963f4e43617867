// The MIDI output the game sends its bounce notes to: as small as the game's
// use of it. Each host supplies one: the desktop's sound (sound/), the
// browser's synthesizer (hosts/web), the headless twin's record of every
// message (hosts/headless), the journal's around another (hosts/journal),
// or none (NoSoundOut in sound_out.h).
#pragma once
#include <cstdint>

namespace topiary {

class MidiOut {
 public:
  virtual ~MidiOut() = default;

  // How many output devices the system offers (0: no MIDI at all).
  virtual int device_count() = 0;
  // Opens the default output; false when it cannot be opened.
  virtual bool open_default() = 0;
  // One short message, packed as status | data1 << 8 | data2 << 16.
  virtual void send_short(uint32_t message) = 0;
  // Ends every note it still sounds; sends nothing after it. The window
  // calls it on every way out, since a stop may fall inside a note.
  virtual void close() = 0;
};

}  // namespace topiary
