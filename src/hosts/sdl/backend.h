// The SDL2 window. The game runs on a thread of its own; the thread that
// calls run_with_window owns SDL: it handles the window's events and
// presents the picture at most once per display refresh, so presenting
// (about 2 ms) never happens inside the game's waits.
//
// SdlBackend is the meeting point of the two threads. The game thread uses
// it as its Backend; the window thread feeds it input and asks it for frames.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "machine/backend.h"
#include "machine/screen.h"
#include "machine/sound_out.h"

namespace topiary {

class Layer;

// The window's icon: size x size RGBA pixels, top row first; empty for none.
struct WindowIcon {
  int size = 0;
  std::vector<unsigned char> rgba;
};

class SdlBackend : public Backend {
 public:
  // `wake_window` is called on the game thread when the window thread has
  // work waiting: a composed frame. (The beeps and notes do not come this
  // way: the layer hands them straight to the sound output.)
  explicit SdlBackend(std::function<void()> wake_window);

  // --- game thread ---
  void pump(std::vector<InputEvent>& events, const Screen& screen) override;
  uint32_t clock() override;
  TimeOfDay time_of_day() override;
  void idle(uint32_t remaining_ms) override;
  bool idle_poll() override;
  uint64_t frames_sent() const { return frames_sent_; }
  // A pointer drawn over the frames (not into the game's screen), at client
  // pixel (x, row): the computer player's, so that one can follow its hand.
  void show_marker(bool visible, int x, int row);
  // A few words on what is around the game (a lost connection), shown in
  // the window's title beside its own; empty: none. Any thread.
  void set_title_note(const std::string& note) {
    if (on_title_note_) on_title_note_(note);
  }
  void on_title_note(std::function<void(const std::string&)> listener) { on_title_note_ = std::move(listener); }
  // Off: waits and empty polls never sleep, as if the game spun on its own:
  // the reference that the measuring scripts compare pacing and CPU with.
  void set_sleeping(bool on) { sleeping_ = on; }

  // --- window thread ---
  void post_input(std::vector<InputEvent>& events);  // moves them in, in order
  void request_frame();                              // the next changed screen, please
  // The newest frame, whole, with the bands (bit b: band b) composed into it
  // since the last take, handed to `show` while the game thread keeps off
  // it; returns those bands, 0 (and `show` is not called) when there is no
  // new frame. The window draws straight from it: a copy of its own would
  // cost more than the drawing, the game thread having just written it.
  using ShowFrame = std::function<void(const Rgb* image, uint32_t bands)>;
  uint32_t take_frame(const ShowFrame& show);
  // The newest frame again, whole (for a redraw after an expose or a resize).
  void show_frame(const std::function<void(const Rgb* image)>& show);
  // For tests: `image` brought up to the newest frame, as take_frame.
  uint32_t take_frame(std::vector<Rgb>& image);

  // A wait sleeps right up to the clock tick that ends it, so its first
  // clock reading afterwards is already past its time: no spinning. The game
  // thread's timer slack is 1 ns (see run_with_window), so the wake comes
  // some tens of µs after the tick, well inside the millisecond the clock
  // counts in.
  // Composing a frame takes a little while, so not from this long before the
  // end of a wait until this long after it: the wait's last clock readings
  // would come late. The frame goes out when the next wait starts to sleep,
  // or after kMaxFrameDelayNs at the latest.
  static constexpr int64_t kFrameMarginNs = 1'000'000;
  static constexpr int64_t kFrameGraceNs = 1'000'000;
  static constexpr int64_t kMaxFrameDelayNs = 5'000'000;
  // A poll that found nothing sleeps until input or a frame request, or this long.
  static constexpr int64_t kPollSleepNs = 1'000'000'000;

 private:
  enum : uint32_t { kInput = 1, kFrame = 2 };
  void take_signals(std::vector<InputEvent>& events);
  bool frame_due() const {
    return frame_wanted_ && screen_ && (screen_->generation() != sent_generation_ || marker_moves_ != sent_marker_moves_);
  }
  void offer_frame(int64_t now);
  void send_frame();
  bool signalled(uint32_t which) const { return (signals_.load(std::memory_order_acquire) & which) != 0; }

  std::function<void()> wake_window_;
  std::function<void(const std::string&)> on_title_note_;

  // Shared; `signals_` lets the game thread's pump see in one load that
  // there is nothing to do.
  std::mutex mutex_;
  std::condition_variable wakeup_;
  std::atomic<uint32_t> signals_{0};
  std::vector<InputEvent> inbox_;
  std::mutex frame_mutex_;
  std::vector<Rgb> frame_;       // the newest frame, whole
  uint32_t frame_bands_ = 0;     // the bands composed into it since the last take

  // Game thread only.
  const Screen* screen_ = nullptr;  // the layer's, as the last pump saw it
  bool frame_wanted_ = false;
  int64_t frame_held_since_ns_ = 0;  // 0: not held back
  uint64_t sent_generation_ = ~uint64_t{0};
  std::array<uint64_t, Screen::kBands> sent_stamps_{};  // 0: no band has that stamp
  int64_t last_clock_ms_ = 0;    // the last clock reading, 64 bits
  int64_t wait_end_ns_ = 0;      // start of the tick that ends the current wait
  int idle_polls_ = 0;           // consecutive polls that found nothing
  bool sleeping_ = true;
  uint64_t frames_sent_ = 0;
  bool marker_on_ = false;
  int marker_x_ = 0, marker_row_ = 0;
  uint64_t marker_moves_ = 0, sent_marker_moves_ = 0;
  bool marker_drawn_ = false;  // into frame_, its tip on drawn_marker_row_
  int drawn_marker_row_ = 0;
};

// Makes the sound output, once the window has started SDL; none: no sound.
using SoundMaker = std::function<std::unique_ptr<SoundOut>()>;

// Opens the window ("Topiary-Run", 640 x 432), runs `program` on a game
// thread, on a layer made with the window's backend and sound output, and
// handles the window on this thread until the program returns; then
// closes the sound output (every note ends), closes the window and returns
// the program's status. A ProgramEnd escaping the program counts as status 0. Status 1
// when the font is unusable or no window can be opened (both with a message
// on stderr). SIGINT, SIGTERM and SIGHUP close the window. The window shows
// `icon` in its title bar and the task bar.
// `title`, when given, replaces the window's own ("Topiary-Run").
int run_with_window(const std::function<int(Layer&)>& program, const SoundMaker& make_sound = {},
                    const WindowIcon& icon = {}, const std::string& title = {});

}  // namespace topiary
