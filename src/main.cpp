// topiary-run: the game in its window. It takes no options beyond --help and
// --version, and reads no files but its font.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/font.h"
#include "platform/sdl/backend.h"
#include "platform/sound/sound.h"
#include "shell/entry.h"
#include "shell/icon.h"
#include "shell/program.h"

namespace {

// The task bar's and the title bar's: large enough for a dock's tile, small
// enough to cost nothing at start-up.
constexpr int kWindowIconSize = 128;

constexpr const char* kUsage = "usage: topiary-run [--help | --version]";

bool has_value(const char* variable) { return variable && *variable; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const char* arg = argv[1];
    if (argc == 2 && std::strcmp(arg, "--help") == 0) {
      std::printf("%s   Topiary-Run, a garden game for two sides, in its own window: arrow keys and Enter "
                  "in the menu, the mouse in the garden\n",
                  kUsage);
      return 0;
    }
    if (argc == 2 && std::strcmp(arg, "--version") == 0) {
      std::puts("topiary-run " TOPIARY_VERSION);
      return 0;
    }
    // An option of ours followed by more is refused for the extra word.
    const bool known = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
    std::fprintf(stderr, "topiary-run: unknown argument '%s'\n%s\n", topiary::shown_argument(known ? argv[2] : arg).c_str(),
                 kUsage);
    return 2;
  }
  // Without a display the window library would try every driver and print
  // their complaints; one line says it all.
  if (!has_value(std::getenv("DISPLAY")) && !has_value(std::getenv("WAYLAND_DISPLAY")) &&
      !has_value(std::getenv("SDL_VIDEODRIVER"))) {
    std::fprintf(stderr, "topiary-run: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return 1;
  }
  // Whatever fails to start (the font, the window, a missing code page in
  // the system's iconv) ends in one line and status 1.
  return topiary::run_guarded("topiary-run", [] {
    // The font first, so that a broken one is reported before a window opens.
    topiary::Font check(topiary::kDefaultFontPath);
    topiary::WindowIcon icon;
    try {
      icon = {kWindowIconSize, topiary::draw_icon(kWindowIconSize)};
    } catch (const std::exception&) {
      // Without its icon the window still plays.
    }
    return topiary::run_with_window(
        topiary::run_program,
        [] { return std::make_unique<topiary::SoundOutput>(topiary::SoundConfig::from_environment()); }, icon);
  });
}
