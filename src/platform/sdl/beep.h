// The beep: a short tone through SDL audio. The device is opened at the
// first beep and closed again a while after the last, so a game that never
// beeps never touches the sound system. Without a device, nothing sounds.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace topiary {

class Beeper {
 public:
  Beeper() = default;
  ~Beeper();
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  void beep(int64_t now_ns);
  void tick(int64_t now_ns);  // closes an idle device

  static constexpr int kToneHz = 880, kToneMs = 120;

 private:
  bool open();
  void close();

  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false, unavailable_ = false;
  std::vector<int16_t> tone_;
  int64_t last_beep_ns_ = 0;
};

}  // namespace topiary
