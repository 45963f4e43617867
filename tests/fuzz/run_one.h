// One fuzz input: the whole program from start-up on, headless, on the
// script made from the bytes, ended by a bound on the virtual time. A broken
// rule of the game aborts, so that every fuzzer and sanitizer sees it.
// Two more kinds of input replay journals instead: a whole journal file
// (starting "TOPIARYJ"), and bare journal records after "TOPIARYR", framed
// into a journal whose CRC fits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace topiary::fuzz {

inline constexpr char kRecordsMagic[8] = {'T', 'O', 'P', 'I', 'A', 'R', 'Y', 'R'};

// Virtual time allowed after the script's last event.
inline constexpr uint64_t kGraceMs = 30'000;

struct RunResult {
  int status = 0;         // run_program's exit status
  uint64_t ended_at = 0;  // virtual ms
  int games_started = 0;
  int games_finished = 0;
};

RunResult run_one(const uint8_t* data, size_t size);

}  // namespace topiary::fuzz
