// The browser's sound: the notes go to the page's SoundFont synthesizer and
// the beep to its tone (Web Audio, sound.js and audio.js), and both are kept
// with their times for the state dump.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/held_notes.h"
#include "machine/sound_out.h"
#include "hosts/web/backend.h"

namespace topiary {

class BrowserSound : public SoundOut {
 public:
  explicit BrowserSound(const WebBackend& backend) : backend_(backend) {}

  // The page always has an output: until the synthesizer has loaded (or
  // without audio) its notes are silent, as the desktop's are with no sound.
  int device_count() override { return 1; }
  bool open_default() override;
  void send_short(uint32_t message) override;
  void close() override;
  void beep() override;

  // (elapsed ms, packed message), in the order sent.
  std::vector<std::pair<uint64_t, uint32_t>> messages;
  std::vector<uint64_t> beeps;  // their times, as elapsed_ms()

 private:
  const WebBackend& backend_;
  HeldNotes held_;
  bool open_ = false;
};

}  // namespace topiary
