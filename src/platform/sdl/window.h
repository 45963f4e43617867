// The window itself, on the thread that owns SDL: creation, the streaming
// texture the picture is uploaded to, and presenting it scaled into the
// window with black bars.
#pragma once
#include <SDL.h>

#include <stdexcept>
#include <string>

#include "platform/screen.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/view.h"

namespace topiary {

struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The class docks match the window to its desktop entry by.
inline constexpr const char* kWindowClass = "org.topiaryrun.TopiaryRun";

class SdlWindow {
 public:
  SdlWindow();  // initialises SDL video; throws WindowError
  ~SdlWindow();  // and shuts SDL down
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows `icon` in the window's title bar and the task bar (none if empty).
  void set_icon(const WindowIcon& icon);
  void set_title(const std::string& title);
  // Uploads a whole screen image (Screen::kWidth * kHeight) and presents it.
  void present(const Rgb* image);
  // Presents the last uploaded picture again (after an expose or a resize).
  void present_again();
  // Desktop fullscreen on or off; the picture keeps its aspect and whole-number
  // scale there as in any window large enough.
  void toggle_fullscreen();
  bool fullscreen() const;
  // Re-reads the window size after a resize or a move to another display.
  void update_view();

  const PictureView& view() const { return view_; }
  int refresh_hz() const { return refresh_hz_; }
  Uint32 wake_event() const { return wake_event_; }
  SDL_Window* handle() const { return window_; }

 private:
  void render();
  void close();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  PictureView view_;
  int refresh_hz_ = 60;
  Uint32 wake_event_ = 0;
};

}  // namespace topiary
