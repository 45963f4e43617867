#include "run_one.h"

#include <cstdio>
#include <cstdlib>

#include "platform/headless/headless.h"
#include "platform/headless/midi.h"
#include "platform/layer.h"
#include "player.h"
#include "shell/program.h"
#include "state/state.h"

namespace topiary::fuzz {
namespace {

[[noreturn]] void broken(const char* rule, const Game& g) {
  std::fprintf(stderr, "fuzz: %s (garden %g, coins %g + %g, per garden %g, found here %g)\n", rule,
               static_cast<double>(g.FieldNo), static_cast<double>(g.SideScore(1)), static_cast<double>(g.SideScore(2)),
               static_cast<double>(g.CoinNumber), static_cast<double>(g.CoinsThisField));
  std::abort();
}

// Checks the game's rules at every pump, that is between any two steps the
// game takes.
class CheckingBackend : public HeadlessBackend {
 public:
  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    HeadlessBackend::pump(events, screen);
    if (game == nullptr) return;
    const Game& g = *game;
    player.plan(*this, g, screen);
    const bool garden_done = g.CoinNumber > 0 && g.CoinsThisField == g.CoinNumber;
    if (garden_done && !garden_was_done) ++gardens_finished;
    garden_was_done = garden_done;
    // The last coin of the last garden: the game is over, and every coin
    // of every garden went to one side or the other.
    const bool over = g.FieldNo == g.FieldCount && g.FieldCount > 0 && g.CoinNumber > 0 &&
                      g.CoinsThisField == g.CoinNumber;
    if (over && !was_over) {
      ++games_finished;
      if (g.SideScore(1) + g.SideScore(2) != g.FieldCount * g.CoinNumber) broken("coins of a game do not add up", g);
    }
    was_over = over;
    if (g.FieldNo == 1 && last_field != 1) {
      ++games_started;
      coins_of_this_game = g.CoinNumber;
    }
    last_field = g.FieldNo;
    // Within a game (and after it, until the menu changes the coin number)
    // every coin found so far went to one side: the gardens before this one
    // gave all theirs, this one those found in it.
    if (games_started > 0 && g.CoinNumber == coins_of_this_game &&
        g.SideScore(1) + g.SideScore(2) != (g.FieldNo - 1) * g.CoinNumber + g.CoinsThisField) {
      broken("coins found and coins counted differ", g);
    }
  }
  CheckingBackend(const HeadlessOptions& options, FuzzPlayer p) : HeadlessBackend(options), player(p) {}
  const Game* game = nullptr;
  FuzzPlayer player;
  int games_started = 0;
  int gardens_finished = 0;
  int games_finished = 0;

 private:
  bool garden_was_done = false;
  float last_field = 0;
  float coins_of_this_game = 0;
  bool was_over = false;
};

}  // namespace

RunResult run_one(const uint8_t* data, size_t size) {
  HeadlessOptions options;
  options.end_ms = kLongestRunMs;
  // Empty polls let time pass as the window's sleep does, so that a sleep in
  // the middle of a step shows here as it would there.
  options.sleep_like_window = true;
  CheckingBackend backend(options, FuzzPlayer(data, size));
  Layer layer(backend);
  // With and without a MIDI device, by the input's first byte.
  HeadlessMidi midi(backend, size > 0 && (data[0] & 0x80) ? 0 : 1);
  layer.attach_midi(midi);
  Game g(layer);
  backend.game = &g;
  RunResult result;
  result.status = run_program_in(g);
  result.ended_at = backend.elapsed();
  result.games_started = backend.games_started;
  result.gardens_finished = backend.gardens_finished;
  result.games_finished = backend.games_finished;
  // No input may lead to a run-time error report: the game's own input
  // handling never makes one.
  if (result.status != 0) {
    std::fprintf(stderr, "fuzz: the program ended with status %d\n", result.status);
    std::abort();
  }
  // Every run ends soon after its input (by the player's close, End, or a
  // random close), never by the bound for a hung one.
  if (result.ended_at >= kLongestRunMs) {
    std::fprintf(stderr, "fuzz: the run did not end after its input\n");
    std::abort();
  }
  return result;
}

}  // namespace topiary::fuzz
