// The notes a MIDI output has started and not yet ended. A bounce note's
// end follows its start by a millisecond, and a close or a stop signal can
// fall in between: every way out sends what endings() returns, so that no
// synthesizer is left sounding.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace topiary {

class HeldNotes {
 public:
  // A short message on its way out, packed as status | data1 << 8 | data2 << 16.
  void track(uint32_t message);
  // The end of every note still held (a note-on of velocity 0, as the game
  // ends its notes), then "all notes off" on every channel that has played
  // since the last call. Afterwards nothing is held.
  std::vector<uint32_t> endings();
  bool any_held() const;

 private:
  std::array<std::bitset<128>, 16> held_{};
  uint16_t channels_played_ = 0;
};

}  // namespace topiary
