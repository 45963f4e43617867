// The headless twin's sound: nothing sounds, and every short message and
// every beep is kept with the virtual time it came at, so tests and the
// state dump can read them back.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/headless/headless.h"
#include "machine/sound_out.h"

namespace topiary {

class SoundCapture : public SoundOut {
 public:
  // `devices` is what device_count() reports: 1 by default, 0 for a system
  // without MIDI.
  explicit SoundCapture(const HeadlessBackend& backend, int devices = 1)
      : backend_(backend), devices_(devices) {}

  int device_count() override { return devices_; }
  bool open_default() override;
  // Recorded whether or not the output was opened: the game never checks.
  void send_short(uint32_t message) override;
  void close() override { open_ = false; }
  void beep() override { beeps.push_back(backend_.elapsed()); }

  // A system that gains or loses its MIDI device, from now on.
  void set_devices(int devices) { devices_ = devices; }

  bool is_open() const { return open_; }
  int opens = 0;  // how many times open_default() was called

  // (virtual ms of the backend, packed message), in the order sent.
  std::vector<std::pair<uint64_t, uint32_t>> messages;
  std::vector<uint64_t> beeps;  // virtual times of every beep

 private:
  const HeadlessBackend& backend_;
  int devices_;
  bool open_ = false;
};

}  // namespace topiary
