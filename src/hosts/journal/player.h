// Showing a journal back in the window: the game is answered from the
// journal, at the recorded pace, while the real window shows its pictures
// and sounds its notes and beeps. The viewer's own input is not the game's:
// it is only watched for the window closing, Esc or Ctrl+C, which end the
// showing as a closed window ends the game.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "machine/backend.h"
#include "hosts/journal/cursor.h"
#include "machine/midi.h"

namespace topiary::journal {

class PlaybackBackend : public Backend {
 public:
  PlaybackBackend(const Journal& journal, Backend& window);

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  void beep() override { window_.beep(); }
  // The journal sets the pace; the game's own waits are not needed, but
  // whether a poll slept is the journal's answer.
  void idle(uint32_t) override {}
  bool idle_poll() override { return cursor_.slept(); }

  Cursor& cursor() { return cursor_; }
  bool ended_by_viewer() const { return viewer_ended_; }
  // While the journal's next answer has not come yet (a stream waiting for
  // its host): the window kept alive, its input taken (a guest's hand goes
  // to the host from there) and the viewer watched.
  void keep_window_alive() {
    if (screen_) watch_viewer(*screen_);
  }

 private:
  void keep_pace(const Screen& screen);
  void watch_viewer(const Screen& screen);

  Cursor cursor_;
  Backend& window_;
  std::chrono::steady_clock::time_point start_;
  const Screen* screen_ = nullptr;
  std::vector<InputEvent> viewer_;
  bool viewer_ended_ = false;
  TimeOfDay last_time_;
};

class PlaybackMidi : public MidiOut {
 public:
  PlaybackMidi(PlaybackBackend& backend, MidiOut& out) : backend_(backend), out_(out) {}
  int device_count() override;
  bool open_default() override;
  void send_short(uint32_t message) override { out_.send_short(message); }
  void close() override { out_.close(); }

 private:
  PlaybackBackend& backend_;
  MidiOut& out_;
};

}  // namespace topiary::journal
