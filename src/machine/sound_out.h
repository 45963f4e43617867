// A window build's sound: the game's MIDI output plus the beep. The
// desktop's is in sound/; a browser build brings one of its own.
#pragma once
#include "machine/midi.h"

namespace topiary {

class SoundOut : public MidiOut {
 public:
  // Any thread; silent when there is nothing to play it on.
  virtual void beep() = 0;
  // The window thread, after each picture it shows: start-up work that
  // would hold the first picture up may begin.
  virtual void picture_shown() {}
};

// No sound at all: no MIDI device, and a beep nobody hears.
class NoSoundOut : public SoundOut {
 public:
  int device_count() override { return 0; }
  bool open_default() override { return false; }
  void send_short(uint32_t) override {}
  void close() override {}
  void beep() override {}
};

}  // namespace topiary
