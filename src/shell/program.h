// The whole program, run on a layer. Returns the exit status: 0 when the
// program ended itself or its window was closed, 3 after a run-time error
// report. Nothing here calls exit(), so a test can run it many times.
#pragma once

namespace topiary {

class Layer;
int run_program(Layer& layer);

}  // namespace topiary
