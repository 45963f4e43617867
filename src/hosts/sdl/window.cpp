#include "hosts/sdl/window.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/sdl/gl_probe.h"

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
// A Wayland display named relative to XDG_RUNTIME_DIR cannot be reached
// without it, and libwayland says so twice on stderr (SDL connects twice)
// before SDL's own failure: it is left out of the list instead, and throws
// WindowError when it was the only one named.
bool try_only_the_named_display() {
  if (is_set(std::getenv("SDL_VIDEODRIVER"))) return false;
  std::string drivers;
  if (is_set(std::getenv("DISPLAY"))) drivers = "x11";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); is_set(wayland)) {
    if (wayland[0] != '/' && !is_set(std::getenv("XDG_RUNTIME_DIR"))) {
      if (drivers.empty())
        throw WindowError(std::string("cannot reach the Wayland display '") + wayland +
                          "': XDG_RUNTIME_DIR, the folder of its socket, is not set");
    } else {
      drivers += drivers.empty() ? "wayland" : ",wayland";
    }
  }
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
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWaylandAppId, 0);
  const bool only_named = try_only_the_named_display();
  // Mesa's software rasterisers (llvmpipe: no GPU, or Xvfb) spend about 4 ms
  // of CPU per frame in their worker threads on one textured rectangle; the
  // window surface in X shared memory needs a tenth of that, and only the
  // changed rows reach the server. On a GPU, SDL puts the surface on a
  // texture. The probe runs in a child, so a software GL never loads into
  // this process. A renderer asked for by name is the surface's too.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, std::strcmp(asked, "software") == 0 ? "0" : asked);
  } else if (probe_gl() != GlKind::hardware) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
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

  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Screen::kWidth,
                             Screen::kHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) fail("cannot create the window");
  wake_event_ = SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<Uint32>(-1)) fail("no user event left");

  update_view();
  if (!SDL_GetWindowSurface(window_)) fail("no surface for the window");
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
  if (window_) SDL_DestroyWindow(window_);  // and its surface
  window_ = nullptr;
  surface_ = nullptr;
  SDL_Quit();
}

void SdlWindow::update_view() {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // The picture is drawn in the surface's pixels; where the window system
  // scales (HiDPI), pointer positions come in window coordinates.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  const int ow = s ? s->w : ww, oh = s ? s->h : wh;
  PictureView v = fit_picture(ow, oh, ww, wh);
  if (v.x != view_.x || v.y != view_.y || v.w != view_.w || v.h != view_.h) whole_ = true;
  view_ = v;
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

SDL_Surface* SdlWindow::surface(bool& whole) {
  // A resize makes SDL drop the window's surface; asking for it makes a new
  // one of the new size, which holds nothing yet.
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return nullptr;
  if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) {
    surface_ = s;
    surface_w_ = s->w;
    surface_h_ = s->h;
    update_view();
    whole_ = true;
  }
  whole = whole_;
  return s;
}

namespace {

// The whole-number scale the picture is shown at, 0 for a fractional one.
int whole_scale(const PictureView& v) {
  const int scale = v.w / Screen::kWidth;
  return scale >= 1 && v.w == scale * Screen::kWidth && v.h == scale * Screen::kHeight ? scale : 0;
}

}  // namespace

// Rows [first_row, end_row) of the picture into the surface. At a whole
// scale on a 32-bit surface of the picture's own layout, each pixel is
// repeated by hand: exact, and no more work than the copy. Anything else
// (a window smaller than the picture, another pixel format) goes through
// SDL's scaling blit, always for the whole picture.
void SdlWindow::draw_rows(SDL_Surface* s, const Rgb* image, int first_row, int end_row) {
  constexpr int W = Screen::kWidth, H = Screen::kHeight;
  const int scale = whole_scale(view_);
  if (scale == 0 || s->format->format != SDL_PIXELFORMAT_RGB888) {
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Rgb*>(image), W, H, 32, W * 4,
                                                              SDL_PIXELFORMAT_RGB888);
    if (!picture) return;
    SDL_Rect dst{view_.x, view_.y, view_.w, view_.h};
    SDL_BlitScaled(picture, nullptr, s, &dst);
    SDL_FreeSurface(picture);
    return;
  }
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  auto* base = static_cast<unsigned char*>(s->pixels) + static_cast<ptrdiff_t>(view_.x) * 4;
  for (int row = first_row; row < end_row; ++row) {
    const Rgb* from = image + static_cast<ptrdiff_t>(row) * W;
    auto* first = reinterpret_cast<Uint32*>(base + static_cast<ptrdiff_t>(view_.y + row * scale) * s->pitch);
    if (scale == 1) {
      std::memcpy(first, from, W * sizeof(Rgb));
      continue;
    }
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < scale; ++k) first[x * scale + k] = from[x];
    for (int k = 1; k < scale; ++k)
      std::memcpy(reinterpret_cast<unsigned char*>(first) + static_cast<ptrdiff_t>(k) * s->pitch, first,
                  static_cast<size_t>(view_.w) * 4);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  (void)H;
}

void SdlWindow::draw(const Rgb* image, uint32_t bands) {
  bool whole = false;
  SDL_Surface* s = surface(whole);
  if (!s) return;
  if (whole || whole_scale(view_) == 0 || s->format->format != SDL_PIXELFORMAT_RGB888) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    draw_rows(s, image, 0, Screen::kHeight);
    whole_ = false;
    send_whole_ = true;
    return;
  }
  // Runs of changed bands, one rectangle each.
  const int scale = whole_scale(view_);
  for (int b = 0; b < Screen::kBands;) {
    if (!(bands >> b & 1)) {
      ++b;
      continue;
    }
    int end = b;
    while (end < Screen::kBands && (bands >> end & 1)) ++end;
    draw_rows(s, image, b * Screen::kBandH, end * Screen::kBandH);
    const SDL_Rect r{view_.x, view_.y + b * Screen::kBandH * scale, view_.w, (end - b) * Screen::kBandH * scale};
    if (rect_count_ < static_cast<int>(rects_.size()))
      rects_[static_cast<size_t>(rect_count_++)] = r;
    else
      send_whole_ = true;  // drawn twice before a send: more runs than room
    b = end;
  }
}

void SdlWindow::send() {
  if (send_whole_) {
    SDL_UpdateWindowSurface(window_);
  } else if (rect_count_ > 0) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), rect_count_);
  }
  send_whole_ = false;
  rect_count_ = 0;
}

}  // namespace topiary
