#include "run_one.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/journal/replayer.h"
#include "machine/layer.h"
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

// The other kind of input: a journal. Whatever its bytes, reading it either
// refuses it with a message or gives records that replay to an end, a cut
// or a mismatch; never a crash or a hang.
RunResult run_journal(const uint8_t* data, size_t size) {
  RunResult result;
  journal::Journal j;
  // A journal of any length, within limits that let a run end in seconds:
  // the reader's own limits are far larger, and refused the same way.
  journal::Limits limits;
  limits.pumps = 20'000'000;
  try {
    j = journal::read_journal(std::string_view(reinterpret_cast<const char*>(data), size), kProgramVersion, limits);
  } catch (const journal::JournalError&) {
    result.status = 2;
    return result;
  }
  journal::ReplayBackend backend(j, 3'600'000);
  journal::ReplaySound midi(backend);
  Layer layer(backend, midi);
  Game g(layer);
  try {
    result.status = run_program_in(g);
    if (!backend.stopped()) backend.cursor().finish(result.status);
  } catch (const journal::JournalMismatch&) {
    result.status = 2;
  }
  result.ended_at = backend.session_ms();
  return result;
}

// Bare records behind "TOPIARYR": framed here with a header and one block
// whose CRC fits, so that mutations reach the records instead of stopping
// at the CRC.
std::string framed_records(const uint8_t* data, size_t size) {
  journal::Header header;
  header.program = kProgramVersion;
  std::string bytes = journal::header_bytes(header);
  const auto length = static_cast<uint32_t>(size);
  journal::put_u32(bytes, length);
  journal::put_u32(bytes, ~length);
  journal::put_u32(bytes, journal::crc32(data, size));
  bytes.append(reinterpret_cast<const char*>(data), size);
  return bytes;
}

}  // namespace

RunResult run_one(const uint8_t* data, size_t size) {
  if (size >= sizeof kRecordsMagic && std::memcmp(data, kRecordsMagic, sizeof kRecordsMagic) == 0) {
    const std::string bytes = framed_records(data + sizeof kRecordsMagic, size - sizeof kRecordsMagic);
    return run_journal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  if (size >= sizeof journal::kMagic && std::memcmp(data, journal::kMagic, sizeof journal::kMagic) == 0)
    return run_journal(data, size);
  HeadlessOptions options;
  options.end_ms = kLongestRunMs;
  // Empty polls let time pass as the window's sleep does, so that a sleep in
  // the middle of a step shows here as it would there.
  options.sleep_like_window = true;
  CheckingBackend backend(options, FuzzPlayer(data, size));
  // With and without a MIDI device, by the input's first byte.
  SoundCapture midi(backend, size > 0 && (data[0] & 0x80) ? 0 : 1);
  Layer layer(backend, midi);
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
