// The window half of the seam between the layer and the host that runs it:
// input, the picture, the clock and the waits. The sound half is SoundOut
// (sound_out.h); a host hands the layer one of each. Backends: the SDL window
// (hosts/sdl), the browser page (hosts/web), the headless twin of tests and
// tools (hosts/headless), the journal's recording, replay and playback around
// another (hosts/journal), the computer player around another
// (computer/player.h), the browser's replay mode (web/main.cpp), and the one
// that draws nothing (draws_nothing.h), for the icon and the computer's trials.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace topiary {

class Screen;

struct InputEvent {
  enum Kind { Keys, Move, ButtonDown, ButtonUp, Close, Expose };
  Kind kind = Keys;
  std::string entries;  // Keys: the key-queue entries of one key press
  int x = 0, row = 0;   // Move: client-area pixel, row counted from the top
  int button = 0;       // ButtonDown/Up: 0 left, 1 right
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Handles the window's waiting events: appends the input that arrived to
  // `events` and may hand the current screen image to the window. Called at
  // every clock read and input poll, so it must be cheap.
  virtual void pump(std::vector<InputEvent>& events, const Screen& screen) = 0;

  // Milliseconds since the system started (32 bits, wrapping).
  virtual uint32_t clock() = 0;
  virtual TimeOfDay time_of_day() = 0;

  // The game is waiting until `remaining_ms` more milliseconds have passed
  // after the last clock reading: a backend may sleep through most of it.
  virtual void idle(uint32_t remaining_ms) { (void)remaining_ms; }
  // A poll found no new input. Only a loop that waits for input polls many
  // times in a row without finding any, so a backend may sleep only after
  // kEmptyPollsBeforeSleep such polls, never at the first few: a game step
  // reads the pointer two or three times before it draws what the input
  // changed. Returns true when it slept, so that the caller looks again.
  virtual bool idle_poll() { return false; }
  static constexpr int kEmptyPollsBeforeSleep = 64;
};

}  // namespace topiary
