#include "platform/sdl/window.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/gl_probe.h"

namespace topiary {
namespace {

// Without a display SDL falls back to drivers that show nothing; a game
// nobody can see is worse than a clear refusal, unless asked for by name.
bool invisible_driver_not_asked_for() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  return invisible && !(asked && std::strstr(asked, driver));
}

bool is_set(const char* value) { return value && *value; }

// Only the window systems the environment names, in SDL's own order. SDL
// would otherwise go on to the others after a display it cannot reach, and
// their libraries print complaints of their own (libwayland's about
// XDG_RUNTIME_DIR) before the driver that shows nothing is chosen. False
// when SDL_VIDEODRIVER chooses.
bool try_only_the_named_display() {
  if (is_set(std::getenv("SDL_VIDEODRIVER"))) return false;
  std::string drivers;
  if (is_set(std::getenv("DISPLAY"))) drivers = "x11";
  if (is_set(std::getenv("WAYLAND_DISPLAY"))) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

// "the display ':99'", or both when both are named.
std::string named_displays() {
  std::string names;
  if (const char* x = std::getenv("DISPLAY"); is_set(x)) names = std::string("the display '") + x + "'";
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); is_set(w))
    names += (names.empty() ? "" : " or ") + std::string("the Wayland display '") + w + "'";
  return names;
}

}  // namespace

SdlWindow::SdlWindow() {
  // Docks and task bars match a window to its desktop entry by this class
  // (StartupWMClass there) or, on Wayland, by the app id. A value the user
  // set stands.
  setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
  const bool only_named = try_only_the_named_display();
  // Mesa's software rasterisers (llvmpipe: no GPU, or Xvfb) spend about 4 ms
  // of CPU per frame in their worker threads on one textured rectangle; SDL's
  // own software renderer, writing to X shared memory, needs a tenth of that.
  // The probe runs in a child, so a software GL never loads into this process.
  const bool software = !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && probe_gl() != GlKind::hardware;
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // no GL behind the window surface either
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (only_named) throw WindowError("cannot reach " + named_displays());
    throw WindowError(std::string("SDL: ") + SDL_GetError());
  }
  auto fail = [this](const std::string& what) {
    std::string message = what + ": " + SDL_GetError();
    close();
    throw WindowError(message);
  };
  if (invisible_driver_not_asked_for()) {
    std::string driver = SDL_GetCurrentVideoDriver();
    close();
    throw WindowError("no display to open it on (is DISPLAY or WAYLAND_DISPLAY set?); SDL found only the video driver '" +
                      driver + "'");
  }

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_ = SDL_CreateWindow("Topiary-Run", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Screen::kWidth,
                             Screen::kHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) fail("cannot create the window");
  renderer_ = SDL_CreateRenderer(window_, -1, software ? SDL_RENDERER_SOFTWARE : 0);
  if (!renderer_) fail("cannot create a renderer");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Screen::kWidth,
                               Screen::kHeight);
  if (!texture_) fail("cannot create the texture");
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  wake_event_ = SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<Uint32>(-1)) fail("no user event left");

  update_view();
  std::vector<Rgb> black(static_cast<size_t>(Screen::kWidth * Screen::kHeight), kBackground);
  present(black.data());
}

SdlWindow::~SdlWindow() { close(); }

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::set_icon(const WindowIcon& icon) {
  if (icon.size <= 0 || icon.rgba.size() != static_cast<size_t>(icon.size * icon.size * 4)) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(icon.rgba.data()), icon.size, icon.size, 32,
                                         icon.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;  // a window without an icon still plays
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void SdlWindow::close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
}

void SdlWindow::update_view() {
  int ow = 0, oh = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_GetWindowSize(window_, &ww, &wh);
  view_ = fit_picture(ow, oh, ww, wh);
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  refresh_hz_ = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                    ? mode.refresh_rate
                    : 60;
}

void SdlWindow::toggle_fullscreen() {
  // Desktop fullscreen keeps the display's mode: no mode switch, no flicker,
  // and the bars around the picture are ours.
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  update_view();
}

bool SdlWindow::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void SdlWindow::render() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{view_.x, view_.y, view_.w, view_.h};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::present(const Rgb* image) {
  SDL_UpdateTexture(texture_, nullptr, image, Screen::kWidth * static_cast<int>(sizeof(Rgb)));
  render();
}

void SdlWindow::present_again() { render(); }

}  // namespace topiary
