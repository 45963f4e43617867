// The whole program, run on a layer. Returns the exit status: 0 when the
// program ended itself or its window was closed, 3 after a run-time error
// report. Nothing here calls exit(), so a test can run it many times.
#pragma once

namespace topiary {

// What --version prints and a journal's header names.
inline constexpr const char* kProgramVersion = "topiary-run " TOPIARY_VERSION;

class Layer;
struct Game;
int run_program(Layer& layer);
// The same on a fresh Game the caller made on its layer, so that a tool can
// read the state while the program runs (the headless runner's dumps).
int run_program_in(Game& game);

}  // namespace topiary
