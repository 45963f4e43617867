// run_with_window: the window thread's loop and the game thread.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

#include "platform/errors.h"
#include "platform/font.h"
#include "platform/layer.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/clock.h"
#include "platform/sdl/input.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/window.h"
#include "platform/stop_signals.h"

namespace topiary {
namespace {

// Handles the window until `done`: input goes to the backend as it comes, a
// frame is asked for once per display refresh and presented when the game
// thread has composed it.
void window_loop(SdlWindow& window, SdlBackend& backend, SoundOut& sound, const std::atomic<bool>& done) {
  constexpr int kMaxWaitMs = 50;  // bounds how late a quit signal is noticed
  constexpr int kButtonWatchMs = 10;  // a click is longer than this
  InputTranslator translator;
  std::vector<InputEvent> input;
  std::vector<Rgb> image;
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
    int timeout = requested ? kMaxWaitMs : static_cast<int>(std::clamp<int64_t>(until_request_ms, 0, kMaxWaitMs));
    if (translator.watching_buttons()) timeout = std::min(timeout, kButtonWatchMs);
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
    if (backend.take_frame(image)) {
      // Frames come when the game next reaches a clock reading or a wait, a
      // few ms after the request: keep the requests one refresh apart, but
      // never present twice within half a refresh.
      const int64_t period = 1'000'000'000 / window.refresh_hz();
      int64_t start = monotonic_ns();
      window.present(image.data());
      sound.picture_shown();
      requested = false;
      next_request = std::max(last_request + period, start + period / 2);
    } else if (repaint) {
      window.present_again();  // the last picture, until the game's repaint arrives
    }
  }
}

}  // namespace

int run_with_window(const std::function<int(Layer&)>& program, const SoundMaker& make_sound,
                    const WindowIcon& icon, const std::string& title) {
  std::unique_ptr<SdlWindow> window;
  try {
    window = std::make_unique<SdlWindow>();
  } catch (const WindowError& e) {
    std::fprintf(stderr, "topiary-run: cannot open the window: %s\n", e.what());
    return 1;  // a failure to start, like a missing font; 2 is for bad arguments
  }
  window->set_icon(icon);
  if (!title.empty()) window->set_title(title);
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
  SdlBackend backend(wake, *sound);
  std::atomic<bool> done{false};
  int status = 0;
  std::exception_ptr failure;
  std::thread game([&] {
    block_stop_signals();
    try {
      Layer layer(backend);
      layer.attach_midi(*sound);
      status = program(layer);
    } catch (const FontMissing& e) {
      std::fprintf(stderr, "topiary-run: %s\n", e.what());
      status = 1;
    } catch (const ProgramEnd&) {
      status = 0;
    } catch (...) {
      failure = std::current_exception();
    }
    // No wake-up here: the window loop sees `done` within its longest wait.
    // SDL sends a wake-up through a second connection to the X server, which
    // the server may take only after the window is gone, and Xlib ends the
    // process on the error that gives.
    done.store(true, std::memory_order_release);
  });
  window_loop(*window, backend, *sound, done);
  game.join();
  // The same for a wake-up the game thread sent with its last frame: give
  // the server a moment to take it while the window still exists.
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
