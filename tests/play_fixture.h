// Fixtures for playing: a garden laid out by hand, and a player that plays
// whole games on its own through the pointer and the keyboard.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "aiming.h"
#include "garden_fixture.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"
#include "state/state.h"
#include "state/numbering.h"

namespace topiary::test {

// A garden with all 100 object slots, every one melted (out of play) until a
// test puts it in; the rover at rest at (300, 200).
struct HandMadeGarden : GameOnHeadless {
  HandMadeGarden() {
    g.MoverR(1) = g.RoverRadius;
    g.ObjectCount = g.ObjectTotal;
    for (float k = 1; k <= 100; ++k) {
      g.ObjX(k) = 0;
      g.ObjY(k) = 0;
      g.ObjR(k) = 10;
      g.ObjColour(k) = 5;
      g.ObjState(k) = -1;
    }
    g.MoverX(1) = 300;
    g.MoverY(1) = 200;
    g.MoverActive(1) = 1;
    g.Side = 1;
    g.FieldNo = 1;
  }
  // Object k with its centre, radius and state.
  void put(float k, float x, float y, float r, float state) {
    g.ObjX(k) = x;
    g.ObjY(k) = y;
    g.ObjR(k) = r;
    g.ObjState(k) = state;
  }
  void rover(float x, float y, float vx, float vy) {
    g.MoverX(1) = x;
    g.MoverY(1) = y;
    g.MoverVX(1) = vx;
    g.MoverVY(1) = vy;
  }
  // A MIDI output, opened as start-up opens it; what the game sent before
  // is forgotten.
  void with_midi(int devices = 1) {
    h.sound.set_devices(devices);
    h.sound.messages.clear();
    midi = &h.sound;
    g.MidiReady = devices > 0 ? 1 : -1;
  }
  SoundCapture* midi = nullptr;
};

// The key (60 + offset) of every note-on with velocity 127, in order.
inline std::vector<int> notes_started(const SoundCapture& midi) {
  std::vector<int> keys;
  for (const auto& m : midi.messages)
    if ((m.second & 0xFF) == 0x90 && (m.second >> 16) == 127) keys.push_back(static_cast<int>(m.second >> 8 & 0xFF));
  return keys;
}

// A backend that plays by itself once `game` is set: whenever the game waits
// for the rover to be placed it clicks on a free spot with a clear run to a
// coin stone still hidden, and after the launch pause drags towards it;
// whenever the key prompt shows it presses Enter. It gives up (closes the
// window) after `limit_ms` of virtual time, so a game that never ends fails
// instead of hanging.
class AutoPlayer : public HeadlessBackend {
 public:
  struct Shot {
    float field, side, coins_found;  // when the game began to wait for the rover
    uint64_t waiting_from;           // virtual ms of that moment
    uint64_t time_out_at;            // when its steps ran out, 0 if they did not
  };

  // Whole games last longer than the default end of a headless run; the
  // player's own limit below ends a game that does not.
  AutoPlayer() : HeadlessBackend(long_run()) {}

  Game* game = nullptr;
  int abandon_at_shot = 0;      // right-click at this shot instead of placing (from 1)
  uint64_t limit_ms = 20'000'000;
  std::vector<Shot> shots;
  std::vector<uint64_t> prompts;  // virtual ms at which each key prompt showed

  // A game abandoned while placing never launched its rover: the next game's
  // first wait for the rover is a new shot.
  void new_game() { placing_ = false; }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    if (game) plan(screen);
    HeadlessBackend::pump(events, screen);
  }

 private:
  static HeadlessOptions long_run() {
    HeadlessOptions o;
    o.end_ms = UINT64_MAX;
    return o;
  }

  void at(uint64_t t, const std::string& what) { load_script(std::to_string(t) + " " + what); }
  void move_to(uint64_t t, int x, int y) { at(t, "move " + std::to_string(x) + " " + std::to_string(Screen::kHeight - y)); }

  static bool prompt_showing(const Screen& s) {
    static const char kPrompt[] = "* Push any key *";
    for (int i = 0; kPrompt[i]; ++i)
      if (s.cell(29 + i, 22).byte != static_cast<unsigned char>(kPrompt[i])) return false;
    return true;
  }

  void plan(const Screen& screen) {
    const Game& g = *game;
    const uint64_t now = elapsed();
    if (now > limit_ms && !gave_up_) {
      gave_up_ = true;
      at(now + 1, "close");
    }
    if (g.MoverActive(1) == 1) {
      placing_ = false;
      if (g.ShotClock > g.TimeLimit && !shots.empty() && shots.back().time_out_at == 0) shots.back().time_out_at = now;
    }
    const bool prompt = prompt_showing(screen);
    if (prompt && !prompt_was_showing_) prompts.push_back(now);
    prompt_was_showing_ = prompt;
    if (events_pending()) return;
    if (prompt) {
      // Not at once: ANYKEY first throws away what was typed before its
      // prompt, and needs an empty poll to see that it is done.
      at(now + 5, "key Enter");
      return;
    }
    if (g.MoverActive(1) != 0 || placing_) return;
    // The game has just started a shot and waits for the rover.
    placing_ = true;
    shots.push_back({g.FieldNo, g.Side, g.CoinsThisField, now, 0});
    if (static_cast<int>(shots.size()) == abandon_at_shot) {
      at(now + 1, "down right");
      at(now + 30, "up right");
      return;
    }
    const Aim aim = choose_aim(g);
    move_to(now + 1, aim.x, aim.y);
    at(now + 2, "down left");
    at(now + 40, "up left");
    move_to(now + 1300, 320, 216);
    at(now + 1301, "down left");
    move_to(now + 1340, aim.drag_x, aim.drag_y);
    at(now + 1380, "up left");
  }

  bool placing_ = false;
  bool gave_up_ = false;
  bool prompt_was_showing_ = false;
};

// A game on an AutoPlayer; `midi_devices` as for SoundCapture.
struct AutoPlayed {
  explicit AutoPlayed(int midi_devices = 0) : sound(backend, midi_devices) {}
  AutoPlayer backend;
  SoundCapture sound;
  Layer layer{backend, sound};
  Game g{layer};
};

}  // namespace topiary::test
