// The game's state as one JSON object, keyed by the game's own names where
// it has them, for the headless runner's dumps and for tests.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace topiary {

struct Game;
class HeadlessBackend;
class SoundCapture;

// The settings, the game, the rover (figure 1), ShotClock, the garden being
// played (`objects`), the stored layouts (`layouts`, as topiary-garden
// writes them), and the screen's text layer and palette. Floats are widened
// to double, which prints them so that they read back exactly.
nlohmann::json dump_game(const Game& g);

// The three stored layouts (`layouts` of dump_game): for each garden its 100
// objects' x, y, r and colour. topiary-garden writes the same.
nlohmann::json dump_layouts(const Game& g);

// Every member of Game, table by table in full (element 0 too), keyed by
// its name: for comparing two whole states. A member added to Game belongs
// here as well.
nlohmann::json dump_every_field(const Game& g);

// dump_game with what the headless run recorded: `clock_ms`, `beeps` (their
// virtual times) and `midi` ([time, packed message] pairs).
nlohmann::json dump_state(const Game& g, HeadlessBackend& backend, const SoundCapture& sound);
// The same from any run: a replayed journal's times are the session's.
nlohmann::json dump_state(const Game& g, uint32_t clock_ms, const std::vector<uint64_t>& beeps,
                          const std::vector<std::pair<uint64_t, uint32_t>>& midi);

// One field a line, and a list of rows one element a line, so that a dump
// reads like the screen and compares well line by line.
std::string dump_lines(const nlohmann::json& dump);

}  // namespace topiary
