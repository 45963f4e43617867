// SDL2_gfx drawing into a software surface of the plane's size and format:
// the reference our drawing is measured against.
#pragma once
#include <SDL.h>

#include "machine/screen.h"

namespace topiary::bench {

struct GfxSurface {
  GfxSurface() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, Screen::kWidth, Screen::kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~GfxSurface() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  GfxSurface(const GfxSurface&) = delete;
  GfxSurface& operator=(const GfxSurface&) = delete;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

}  // namespace topiary::bench
