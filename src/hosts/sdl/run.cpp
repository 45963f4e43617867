// run_with_window: the window thread's loop and the game thread.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include <sys/prctl.h>

#include "machine/errors.h"
#include "machine/font.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "hosts/sdl/clock.h"
#include "hosts/sdl/input.h"
#include "hosts/sdl/keys.h"
#include "hosts/sdl/window.h"
#include "machine/stop_signals.h"

namespace topiary {
namespace {

// The window's title as the game thread last asked for it, for the window
// thread to set (SDL's window calls belong to the thread that made it).
struct TitleRequest {
  std::mutex mutex;
  std::string result, note;  // who won; a note such as a lost connection
  bool pending = false;
  std::string title(const std::string& base) const {
    return base + (note.empty() ? "" : " - " + note) + (result.empty() ? "" : ": " + result);
  }
};

// Handles the window until `done`: input goes to the backend as it comes, a
// frame is asked for once per display refresh and presented when the game
// thread has composed it. While a request is unanswered (the screen stands
// still) the thread sleeps until an event: input, the window system's, a
// frame, or the game thread's end, which sends one.
void window_loop(SdlWindow& window, SdlBackend& backend, SoundOut& sound, TitleRequest& title,
                 const std::string& base_title, const std::atomic<bool>& done) {
  constexpr int kButtonWatchMs = 10;  // a click is longer than this
  InputTranslator translator;
  std::vector<InputEvent> input;
  int64_t next_request = 0, last_request = 0;
  bool requested = false;
  while (!done.load(std::memory_order_acquire)) {
    int64_t now = monotonic_ns();
    if (!requested && now >= next_request) {
      backend.request_frame();
      requested = true;
      last_request = now;
    }
    int64_t until_request_ms = (next_request - now + 999'999) / 1'000'000;
    int timeout = requested ? -1 : static_cast<int>(std::max<int64_t>(until_request_ms, 0));
    if (translator.watching_buttons()) timeout = timeout < 0 ? kButtonWatchMs : std::min(timeout, kButtonWatchMs);
    bool repaint = false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      do {
        if (event.type == SDL_KEYDOWN && is_fullscreen_toggle(event.key.keysym.sym, event.key.keysym.mod)) {
          if (!event.key.repeat) window.toggle_fullscreen();
          continue;  // this Enter is the window's, not the game's
        }
        if (event.type == SDL_WINDOWEVENT) {
          switch (event.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
              window.update_view();
              repaint = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
              repaint = true;
              break;
            default:
              break;
          }
        }
        translator.translate(event, window.view(), input);
      } while (SDL_PollEvent(&event));
    }
    if (translator.watching_buttons()) translator.look_at_buttons(input);
    backend.post_input(input);
    {
      std::lock_guard lock(title.mutex);
      if (title.pending) SDL_SetWindowTitle(window.handle(), title.title(base_title).c_str());
      title.pending = false;
    }
    if (repaint) window.redraw_all();
    // Drawing happens while the game thread keeps off the frame: nothing slow there.
    window.refresh_surface();
    const uint32_t bands = backend.take_frame([&](const Rgb* image, uint32_t b) { window.draw(image, b); });
    if (bands) {
      // Frames come when the game next reaches a clock reading or a wait, a
      // few ms after the request: keep the requests one refresh apart, but
      // never present twice within half a refresh.
      const int64_t period = 1'000'000'000 / window.refresh_hz();
      int64_t start = monotonic_ns();
      window.send();
      sound.picture_shown();
      requested = false;
      next_request = std::max(last_request + period, start + period / 2);
    } else if (window.needs_redraw()) {
      // The last picture, until the game's repaint arrives.
      backend.show_frame([&](const Rgb* image) { window.draw(image, SdlWindow::kAllBands); });
      window.send();
    }
  }
}

}  // namespace

int run_with_window(const std::function<int(Layer&)>& program, const SoundMaker& make_sound,
                    const WindowIcon& icon, const std::string& window_title) {
  std::unique_ptr<SdlWindow> window;
  try {
    window = std::make_unique<SdlWindow>();
  } catch (const WindowError& e) {
    std::fprintf(stderr, "topiary-run: cannot open the window: %s\n", e.what());
    return 1;  // a failure to start, like a missing font; 2 is for bad arguments
  }
  window->set_icon(icon);
  const std::string base_title = window_title.empty() ? std::string(kWindowTitle) : window_title;
  if (!window_title.empty()) window->set_title(window_title);
  // SDL turns SIGINT and SIGTERM into a quit event, which interrupts the
  // window thread's wait; SIGHUP the same way.
  end_on_hangup();
  const Uint32 wake_type = window->wake_event();
  auto wake = [wake_type] {
    SDL_Event e{};
    e.type = wake_type;
    SDL_PushEvent(&e);
  };
  // After the window: SDL is started by then. The sound output starts on
  // a thread of its own while the title is drawn.
  std::unique_ptr<SoundOut> sound = make_sound ? make_sound() : nullptr;
  if (!sound) sound = std::make_unique<NoSoundOut>();
  SdlBackend backend(wake);
  std::atomic<bool> done{false};
  TitleRequest title;
  backend.on_title_note([&](const std::string& note) {
    {
      std::lock_guard lock(title.mutex);
      title.note = note;
      title.pending = true;
    }
    wake();
  });
  int status = 0;
  std::exception_ptr failure;
  std::thread game([&] {
    block_stop_signals();
    // The waits sleep to the very tick that ends them; the default slack of
    // 50 µs would let the kernel wake them that much later still.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    try {
      Layer layer(backend, *sound);
      // Around the game, its screens unchanged: who won goes into the title
      // and onto standard output; the next game takes the title back. ASCII
      // only: in the C locale Xlib drops a UTF-8 title's _NET_WM_NAME.
      layer.on_result([&](const std::string& text) {
        if (!text.empty()) {
          std::printf("%s\n", text.c_str());
          std::fflush(stdout);
        }
        {
          std::lock_guard lock(title.mutex);
          title.result = text;
          title.pending = true;
        }
        wake();
      });
      status = program(layer);
    } catch (const FontMissing& e) {
      std::fprintf(stderr, "topiary-run: %s\n", e.what());
      status = 1;
    } catch (const ProgramEnd&) {
      status = 0;
    } catch (...) {
      failure = std::current_exception();
    }
    // The window loop may be asleep with no timeout. SDL sends this wake-up
    // through a second connection to the X server, which the server may take
    // only after the window is gone, and Xlib ends the process on the error
    // that gives: the drain below keeps the window until it has been taken.
    done.store(true, std::memory_order_release);
    wake();
  });
  window_loop(*window, backend, *sound, title, base_title, done);
  game.join();
  // The wake-ups the game thread sent with its last frame and at its end:
  // give the server a moment to take them while the window still exists.
  for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 30;) {
    SDL_Event event;
    SDL_WaitEventTimeout(&event, 10);
  }
  // A close or a stop signal may have come between a note's start and its end.
  sound->close();
  sound.reset();  // closes the audio device before SDL shuts down
  window.reset();
  if (failure) std::rethrow_exception(failure);
  return status;
}

}  // namespace topiary
