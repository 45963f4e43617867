// One whole shot of the game in the real window, for the window tests and
// the measuring script: garden 1 of the layouts from the start seed, the
// rover set down at the first free spot from the garden's centre and
// launched up and to the right, then every simulation step of the shot.
//
//   shot_probe [--spin] [--speed 1|2|3] [--sound] [--check] [--hold]
//
// --spin    waits and polls never sleep (the pacing and CPU reference)
// --sound   the MIDI output opened first, so every bounce plays its note
//           (the headless replay of --check plays none)
// --check   replays the same shot headless afterwards and says whether the
//           graphics plane, the text layer and the game's tables came out
//           the same ("headless same" or "headless differs: ...")
// --hold    stays after the shot until the window is closed; the key s
//           saves the screen image to $SHOT_PROBE_PNG and says "saved"
//
// Says on stdout: "shot start" when the first step is about to run, then
// "shot end ms=WALL steps=N digs=D" (WALL from the game's own clock). A
// short wait before and after lets an outside reader of /proc sample the
// process while it is still.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "garden/layout.h"
#include "garden/rover.h"
#include "inspect/snapshot.h"
#include "music/notes.h"
#include "machine/errors.h"
#include "hosts/headless/headless.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "sound/sound.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "state/helpers.h"
#include "state/state.h"

using namespace topiary;

namespace {

struct Options {
  bool spin = false, check = false, hold = false, sound = false;
  int speed = 2;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The first spot FMVEL1 would accept, searched outward from the middle.
bool free_spot(Game& g, float& x, float& y) {
  const float r = g.RoverRadius;
  const float cx = (g.WallX1(1) + g.WallX2(2)) / 2, cy = (g.WallY1(1) + g.WallY2(2)) / 2;
  for (int ring = 0; ring < 200; ++ring)
    for (int dx = -ring; dx <= ring; ++dx)
      for (int dy = -ring; dy <= ring; ++dy) {
        if (std::abs(dx) != ring && std::abs(dy) != ring) continue;
        const float px = cx + static_cast<float>(dx * 2), py = cy + static_cast<float>(dy * 2);
        if (px < g.WallX1(1) + r || px > g.WallX2(2) - r || py < g.WallY1(1) + r || py > g.WallY2(2) - r) continue;
        bool clear = true;
        for (float i = 1; i <= g.ObjectCount && clear; ++i) {
          if (g.ObjState(i) < 0) continue;
          const float ox = g.ObjX(i) - px, oy = g.ObjY(i) - py, reach = g.ObjR(i) + r;
          clear = ox * ox + oy * oy >= reach * reach;
        }
        if (clear) {
          x = px;
          y = py;
          return true;
        }
      }
  return false;
}

// The game up to the shot's first step, as play_game gets there, with the
// player's click and drag replaced by a chosen spot and direction.
void set_up_shot(Game& g, int speed, bool sound) {
  set_startup_values(g);
  if (sound) MOPEN(g);
  g.SpeedChoice = static_cast<float>(speed);
  g.StepDelayMs = 5 + 3 * (speed - 2);
  lay_out_gardens(g, g.FieldCount, g.ObjectCount);
  g.io.clear_screen(ClearMode::all);
  start_game(g);
  start_garden(g);
  start_shot(g);
  float x = 0, y = 0;
  if (!free_spot(g, x, y)) throw std::runtime_error("no free spot for the rover");
  g.MoverX(1) = x;
  g.MoverY(1) = y;
  KAO(g);
  g.MoverVX(1) = 200.0f * 3 / 5 / 10;  // FMVEL2's result for a drag of (3, 4), scaled as the game does
  g.MoverVY(1) = 200.0f * 4 / 5 / 10;
  g.MoverActive(1) = 1;
}

int count_dug(Game& g) {
  int n = 0;
  for (float i = 1; i <= g.ObjectCount; ++i) n += g.ObjState(i) == 1;
  return n;
}

// Where two runs of the same shot differ, or "" when they do not.
std::string difference(Game& a, Game& b) {
  const Screen &sa = a.io.screen, &sb = b.io.screen;
  if (std::memcmp(sa.plane(), sb.plane(), sizeof(Rgb) * Screen::kWidth * Screen::kHeight) != 0) return "plane";
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kColumns; ++c)
      if (sa.cell(c, r).byte != sb.cell(c, r).byte || sa.cell(c, r).colour != sb.cell(c, r).colour)
        return "text at column " + std::to_string(c) + ", row " + std::to_string(r);
  for (float i = 1; i <= a.ObjectCount; ++i)
    if (a.ObjState(i) != b.ObjState(i) || a.ObjR(i) != b.ObjR(i)) return "object " + std::to_string(i);
  if (a.MoverX(1) != b.MoverX(1) || a.MoverY(1) != b.MoverY(1) || a.MoverVX(1) != b.MoverVX(1) ||
      a.MoverVY(1) != b.MoverVY(1))
    return "rover";
  if (a.SideScore(1) != b.SideScore(1) || a.ShotClock != b.ShotClock) return "score or clock";
  return "";
}

int shot(Layer& io, const Options& options) {
  auto& backend = dynamic_cast<SdlBackend&>(io.backend());
  backend.set_sleeping(!options.spin);
  Game g(io);
  set_up_shot(g, options.speed, options.sound);
  WAIT1(g, 500);  // the window shows the garden; the reader samples
  say("shot start");
  const uint32_t start = io.clock_ms();
  bool complete = false;
  run_steps(g, complete);
  const uint32_t wall = io.clock_ms() - start;
  const int steps = static_cast<int>(g.ShotClock / g.TimeStep + 0.5f);
  say("shot end ms=" + std::to_string(wall) + " steps=" + std::to_string(steps) +
      " digs=" + std::to_string(count_dug(g)));
  WAIT1(g, 300);
  if (options.check) {
    HeadlessBackend headless;
    NoSoundOut silence;
    Layer headless_io(headless, silence);
    Game h(headless_io);
    set_up_shot(h, options.speed, false);
    bool h_complete = false;
    run_steps(h, h_complete);
    const std::string diff = difference(g, h);
    say(diff.empty() ? "headless same" : "headless differs: " + diff);
  }
  if (!options.hold) return 0;
  backend.set_sleeping(true);
  try {
    for (;;) {
      std::string k = io.poll_key();
      if (k == "s") {
        const char* path = std::getenv("SHOT_PROBE_PNG");
        save_png(io.screen, path ? path : "shot.png");
        say("saved");
      }
    }
  } catch (const WindowClosed&) {
    say("closed");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--spin") {
      options.spin = true;
    } else if (a == "--check") {
      options.check = true;
    } else if (a == "--sound") {
      options.sound = true;
    } else if (a == "--hold") {
      options.hold = true;
    } else if (a == "--speed" && i + 1 < argc) {
      options.speed = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: shot_probe [--spin] [--speed 1|2|3] [--sound] [--check] [--hold]\n");
      return 2;
    }
  }
  if (options.speed < 1 || options.speed > 3) return 2;
  // The game's own sound output, as the measurements of the idle program want it.
  return run_with_window([&](Layer& io) { return shot(io, options); },
                         [] { return std::make_unique<WindowSound>(SoundConfig::from_environment()); });
}
