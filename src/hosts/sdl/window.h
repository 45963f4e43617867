// The window itself, on the thread that owns SDL: creation, and the picture
// drawn scaled into the window's surface with black bars. Only the bands of
// the picture that changed are drawn and sent to the window system; SDL puts
// that surface on a texture of its own where a GPU renders.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "machine/screen.h"
#include "hosts/sdl/backend.h"
#include "hosts/sdl/view.h"

namespace topiary {

struct WindowError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The class docks match the window to its desktop entry by (its
// StartupWMClass). The game's name, since a task bar with no desktop entry
// installed (a game run from its clone) shows the class itself.
inline constexpr const char* kWindowClass = "Topiary-Run";
inline constexpr const char* kWindowTitle = "Topiary-Run";
// Wayland's app id is the desktop entry's file name, by that protocol's rule.
inline constexpr const char* kWaylandAppId = "org.topiaryrun.TopiaryRun";

class SdlWindow {
 public:
  SdlWindow();  // initialises SDL video; throws WindowError
  ~SdlWindow();  // and shuts SDL down
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows `icon` in the window's title bar and the task bar (none if empty).
  void set_icon(const WindowIcon& icon);
  void set_title(const std::string& title);
  // Draws a screen image (Screen::kWidth * kHeight) into the window's
  // surface, of which only the bands in `bands` (bit b: Screen band b)
  // differ from the last one drawn; the whole window after a resize or
  // redraw_all. send() then hands what was drawn to the window system.
  static constexpr uint32_t kAllBands = (uint32_t{1} << Screen::kBands) - 1;
  void draw(const Rgb* image, uint32_t bands);
  void send();
  void present(const Rgb* image, uint32_t bands = kAllBands) { draw(image, bands); send(); }
  // The next draw draws and sends the whole window (it was exposed).
  void redraw_all() { whole_ = true; }
  bool needs_redraw() const { return whole_; }
  // Takes up the window's new surface after a resize (SDL makes it on the
  // first ask), so that the drawing which follows does not wait for that.
  void refresh_surface() {
    bool whole = false;
    surface(whole);
  }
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
  // The window's surface, and whether the whole of it must be drawn: it is
  // new (a resize makes one) or the view changed.
  SDL_Surface* surface(bool& whole);
  void draw_rows(SDL_Surface* s, const Rgb* image, int first_row, int end_row);
  void close();

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // as last drawn on; compared, never freed
  int surface_w_ = 0, surface_h_ = 0;
  bool whole_ = true;  // the next draw draws everything
  // What the last draws left to send: the whole surface, or these.
  bool send_whole_ = false;
  std::array<SDL_Rect, Screen::kBands> rects_{};
  int rect_count_ = 0;
  PictureView view_;
  int refresh_hz_ = 60;
  Uint32 wake_event_ = 0;
};

}  // namespace topiary
