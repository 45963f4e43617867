// The headless twin of a MIDI output: every short message is kept with the
// virtual time it was sent at, so tests can read the notes back.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "hosts/headless/headless.h"
#include "machine/midi.h"

namespace topiary {

class HeadlessMidi : public MidiOut {
 public:
  // `devices` is what device_count() reports: 1 by default, 0 for a system
  // without MIDI.
  explicit HeadlessMidi(const HeadlessBackend& backend, int devices = 1)
      : backend_(backend), devices_(devices) {}

  int device_count() override { return devices_; }
  bool open_default() override;
  // Recorded whether or not the output was opened: the game never checks.
  void send_short(uint32_t message) override;
  void close() override { open_ = false; }

  bool is_open() const { return open_; }
  int opens = 0;  // how many times open_default() was called

  // (virtual ms of the backend, packed message), in the order sent.
  std::vector<std::pair<uint64_t, uint32_t>> messages;

 private:
  const HeadlessBackend& backend_;
  int devices_;
  bool open_ = false;
};

}  // namespace topiary
