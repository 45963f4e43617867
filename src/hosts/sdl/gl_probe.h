// Which OpenGL SDL's GL renderer would get on this display, asked in a
// short-lived child process. A software GL (Mesa's llvmpipe: no GPU, or
// Xvfb) costs far more CPU per frame than SDL's own software renderer, and
// once loaded it stays: its worker threads (one per core) and tens of MB of
// LLVM remain in the process even after the renderer is destroyed. Asking in
// a child keeps all of that out of the game's process.
#pragma once
#include <string>

namespace topiary {

enum class GlKind {
  hardware,  // a GL the GPU renders: SDL's choice of renderer is best
  software,  // a rasteriser on the CPU
  none,      // no GL context could be made (or the probe failed)
};

// The GL_RENDERER string's verdict.
GlKind classify_gl_renderer(const std::string& name);

// Forks, opens the display in the child with SDL, makes a GL context on a
// hidden window and reports its GL_RENDERER. Call before SDL_Init. Gives up
// (none) after `timeout_ms`. `renderer_name`, if given, receives the string.
GlKind probe_gl(int timeout_ms = 3000, std::string* renderer_name = nullptr);

}  // namespace topiary
