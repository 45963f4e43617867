// One fuzz input: the whole program from start-up on, headless, played by
// the FuzzPlayer on the bytes, ended a while after the bytes run out (or by
// End, or a random close). A broken rule of the game aborts, so that every
// fuzzer and sanitizer sees it.
// Two more kinds of input replay journals instead: a whole journal file
// (starting "TOPIARYJ"), and bare journal records after "TOPIARYR", framed
// into a journal whose CRC fits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace topiary::fuzz {

inline constexpr char kRecordsMagic[8] = {'T', 'O', 'P', 'I', 'A', 'R', 'Y', 'R'};

// Virtual time allowed after the last decision.
inline constexpr uint64_t kGraceMs = 30'000;
// No run may take longer: one that does has hung.
inline constexpr uint64_t kLongestRunMs = 24ull * 3600 * 1000;

struct RunResult {
  int status = 0;         // run_program's exit status
  uint64_t ended_at = 0;  // virtual ms
  int games_started = 0;
  int gardens_finished = 0;
  int games_finished = 0;
};

RunResult run_one(const uint8_t* data, size_t size);

}  // namespace topiary::fuzz
