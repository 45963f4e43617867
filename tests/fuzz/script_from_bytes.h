// Turns arbitrary bytes into an input script of the headless backend: keys
// from the whole key table, pointer moves anywhere (outside the plane too),
// clicks of both buttons, drags, pauses and, rarely, a closed window. Every
// byte string gives a valid script, so the fuzzer explores the game, not the
// script reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace topiary::fuzz {

// Input starts here, when the start-up has reached the main menu; earlier
// keys would only be thrown away as type-ahead.
inline constexpr uint64_t kFirstEventMs = 6000;

struct FuzzScript {
  std::string text;      // the script, one event a line
  uint64_t last_ms = 0;  // virtual time of its last event
};

// The events start at `start_ms`.
FuzzScript script_from_bytes(const uint8_t* data, size_t size, uint64_t start_ms = kFirstEventMs);

}  // namespace topiary::fuzz
