// Recording: a Backend and a SoundOut that pass every call on to the real
// ones and write each answer to the journal on the way back.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/writer.h"
#include "machine/sound_out.h"

namespace topiary::journal {

class RecordingBackend final : public Backend {
 public:
  // `paced`: also note the session's real time with each input, so that a
  // showing keeps the recorded pace where the game reads no clock (a menu
  // waiting for a key). Off for virtual clocks, whose runs have no pace.
  RecordingBackend(Backend& inner, Writer& writer, bool paced = true);

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  void idle(uint32_t remaining_ms) override;
  bool idle_poll() override;

  // A journal others follow as it is written (network play): what is pending
  // goes out before a wait a copy would notice, a long `idle` or a poll that
  // may sleep, so that no copy stands still on what the game drew before it.
  void flush_before_waits() { live_ = true; }
  static constexpr uint32_t kNoticeableWaitMs = 20;

 private:
  void mark();
  void now_and_then() {
    if ((++calls_ & 4095) == 0) writer_.flush_if_due();
  }

  Backend& inner_;
  Writer& writer_;
  bool paced_;
  std::chrono::steady_clock::time_point start_;
  uint64_t calls_ = 0;
  bool live_ = false;
  int empty_polls_ = 0;  // in a row, as the backend counts them before it sleeps
};

// The sound around the window's: the game's questions about the MIDI device
// are written down; its notes and beeps only pass on (they change nothing
// the game reads).
class RecordingSound : public SoundOut {
 public:
  RecordingSound(SoundOut& inner, Writer& writer) : inner_(inner), writer_(writer) {}
  int device_count() override;
  bool open_default() override;
  void send_short(uint32_t message) override { inner_.send_short(message); }
  void close() override { inner_.close(); }
  void beep() override { inner_.beep(); }

 private:
  SoundOut& inner_;
  Writer& writer_;
};

}  // namespace topiary::journal
