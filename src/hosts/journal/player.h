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
#include "machine/sound_out.h"

namespace topiary::journal {

class PlaybackBackend : public Backend {
 public:
  PlaybackBackend(const Journal& journal, Backend& window);

  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  // The journal sets the pace; the game's own waits are not needed, but
  // whether a poll slept is the journal's answer.
  void idle(uint32_t) override {}
  bool idle_poll() override { return cursor_.slept(); }

  Cursor& cursor() { return cursor_; }
  bool ended_by_viewer() const { return viewer_ended_; }

  // A journal still being written, as a network copy reads it: until the
  // copy first reaches the end of what has come it runs as fast as it can
  // (a late joiner catches up with the game as it stands), and from then on
  // plays at the writer's pace, at least `buffer` behind it against the
  // stream's jitter: more after each stall, shrinking back while none comes.
  void follow_live(std::chrono::milliseconds buffer);
  // How far behind the writer's pace the showing plays now.
  std::chrono::milliseconds buffer() const;
  static constexpr std::chrono::milliseconds kMaxBuffer{400};
  // The bytes the next record comes from arrived at `at`: the writer had
  // written everything up to here by then.
  void arrived(std::chrono::steady_clock::time_point at);
  // The copy has read all that has come.
  void at_live_edge();
  // Running behind the pace to catch up: its notes and beeps are not sounded.
  bool catching_up() const;
  // How many times the showing has waited for its pace.
  uint64_t waits() const { return waits_; }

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
  // Following live: when the session's time 0 was here (at the earliest the
  // bytes' arrivals allow), and whether the live end has been reached.
  bool following_ = false, live_ = false;
  bool from_edge_ = false;  // the last read waited at the live end
  uint64_t edge_ms_ = 0;    // the session's time there
  uint64_t waits_ = 0;
  std::chrono::milliseconds buffer_{0}, grown_{0};
  std::chrono::steady_clock::time_point stalled_at_{};
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::time_point::max();
};

// The sound of a showing: the device's answers come from the journal, the
// notes and beeps sound on the window's sound output.
class PlaybackSound : public SoundOut {
 public:
  PlaybackSound(PlaybackBackend& backend, SoundOut& out) : backend_(backend), out_(out) {}
  int device_count() override;
  bool open_default() override;
  void send_short(uint32_t message) override;
  void close() override { out_.close(); }
  void beep() override {
    if (!backend_.catching_up()) out_.beep();
  }

 private:
  PlaybackBackend& backend_;
  SoundOut& out_;
};

}  // namespace topiary::journal
