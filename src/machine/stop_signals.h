// The stop signals (SIGINT, SIGTERM, SIGHUP) belong to the window thread,
// which turns them into a close of the window: every other thread blocks
// them, and the threads it starts inherit that.
#pragma once

namespace topiary {

// On the calling thread.
void block_stop_signals();

// SIGHUP (the terminal closed) ends the program as SIGTERM does, instead of
// killing it outright with notes still sounding. Once, on the window
// thread, after the window library has taken SIGTERM.
void end_on_hangup();

}  // namespace topiary
