#include "machine/held_notes.h"

namespace topiary {

void HeldNotes::track(uint32_t message) {
  const uint32_t kind = message & 0xF0, channel = message & 0x0F;
  const uint32_t key = (message >> 8) & 0x7F, velocity = (message >> 16) & 0x7F;
  if (kind != 0x80 && kind != 0x90) return;
  channels_played_ = static_cast<uint16_t>(channels_played_ | 1u << channel);
  held_[channel][key] = kind == 0x90 && velocity != 0;
}

std::vector<uint32_t> HeldNotes::endings() {
  std::vector<uint32_t> out;
  for (uint32_t channel = 0; channel < 16; ++channel) {
    for (uint32_t key = 0; key < 128; ++key)
      if (held_[channel][key]) out.push_back(0x90 | channel | key << 8);
    // Controller 123: some synthesizers also hold notes of their own
    // (a sustain pedal, an echo of a note sent elsewhere).
    if (channels_played_ & (1u << channel)) out.push_back(0xB0 | channel | 123u << 8);
    held_[channel].reset();
  }
  channels_played_ = 0;
  return out;
}

bool HeldNotes::any_held() const {
  for (const auto& keys : held_)
    if (keys.any()) return true;
  return false;
}

}  // namespace topiary
