// The one interface for the game's sound: its notes, sent as MIDI short
// messages, and the beep. A host hands one to the layer with its backend;
// each is named for where it sounds: the window (WindowSound, sound/), the
// browser page (BrowserSound, hosts/web), the headless capture that keeps
// what was sent (SoundCapture, hosts/headless), or nowhere (NoSoundOut).
// The journal's recording, replay and showing wrap another
// (hosts/journal).
#pragma once
#include <cstdint>

namespace topiary {

class SoundOut {
 public:
  virtual ~SoundOut() = default;

  // --- the MIDI output, as small as the game's use of it ---
  // How many output devices the system offers (0: no MIDI at all).
  virtual int device_count() = 0;
  // Opens the default output; false when it cannot be opened.
  virtual bool open_default() = 0;
  // One short message, packed as status | data1 << 8 | data2 << 16.
  virtual void send_short(uint32_t message) = 0;
  // Ends every note it still sounds; sends nothing after it. The window
  // calls it on every way out, since a stop may fall inside a note.
  virtual void close() = 0;

  // --- the beep ---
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
