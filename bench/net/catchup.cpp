// topiary-catchup-figures: how fast a late watcher catches up. A whole game
// is played through a relay of its own on loopback by two headless copies
// (topiary-net: the host from a script, the guest from its turns), while a
// member of this program's keeps the room open after they leave. Then,
// RUNS times each, taking turns:
//   catch-up   a watcher joins that room and runs the whole journal through
//              headless from the relay (net::join_game, as topiary-net
//              --watch does), from its join to the game's end;
//   reference  the host's journal file run through headless alone
//              (JournalRunner, as topiary-replay --journal does).
// Printed: the game's own time, each run's wall time, and the ratios game
// time / wall time of both and catch-up / reference. Both must end with the
// same game and picture as the host, or the status is 1.
//
//   topiary-catchup-figures [RUNS]      (default 5)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/net/relay_process.h"
#include "child_process.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/journal/session.h"
#include "machine/layer.h"
#include "net/game_view.h"
#include "net/session.h"
#include "runner/journal_runner.h"
#include "shell/program.h"
#include "state/state.h"

namespace {

using namespace topiary;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using child::read_all;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Ended {
  uint64_t hash = 0;
  bool ended = false;
};

// A late watcher over the relay, headless: wall seconds from its join to
// the game's end.
double catch_up(const net::testing::RelayProcess& relay, const std::string& code, Ended& ended) {
  HeadlessOptions headless;
  headless.end_ms = 3'600'000;
  HeadlessBackend backend(headless);
  SoundCapture sound(backend, 1);
  Layer window(backend, sound);
  net::NetOptions options;
  options.relay = relay.address();
  options.virtual_clock = true;
  options.patience = 60s;
  options.on_end = [&](const Game& g, const Screen& screen) {
    ended.hash = net::hash_game(g, screen);
    ended.ended = true;
  };
  const auto t0 = Clock::now();
  const int status = net::join_game(window, options, code, true, "topiary-catchup-figures");
  const double wall = seconds_since(t0);
  if (status != 0 || options.desynced) throw std::runtime_error("the late watcher ended with status " + std::to_string(status));
  return wall;
}

// The journal file run through alone: wall seconds; the game's time.
double replay_alone(const journal::Journal& recorded, uint64_t& game_ms, Ended& ended) {
  const auto t0 = Clock::now();
  JournalRunner runner(recorded);
  const int status = runner.run();
  const double wall = seconds_since(t0);
  if (status != 0) throw std::runtime_error("the journal replayed alone ended with status " + std::to_string(status));
  game_ms = runner.backend.session_ms();
  Game& g = *runner.game();
  ended.hash = net::hash_game(g, g.io.screen);
  ended.ended = true;
  return wall;
}

int figures(int runs) {
  const fs::path dir = fs::temp_directory_path() / ("topiary-catchup-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string data = std::string(TOPIARY_TEST_DATA) + "/games/";
  net::testing::RelayProcess relay({"--join-burst", "1000"});

  // The whole game, host and guest, with a keeper in the room from the start.
  child::Process host({TOPIARY_NET, "--relay", relay.url(), "--host", "--script", data + "net_host.script", "--journal",
                            (dir / "host.tj").string(), "--patience", "60"},
                           dir / "host.out", dir / "host.err");
  std::string code;
  if (!net::testing::wait_for([&] {
        const std::string out = read_all(dir / "host.out");
        const size_t at = out.find("room "), end = out.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        code = out.substr(at + 5, end - at - 5);
        return true;
      }, 60s))
    throw std::runtime_error("the host printed no room: " + read_all(dir / "host.err"));
  net::testing::Client keeper(relay);
  keeper.send(relay::join_message(relay::Seat::watcher, code, nullptr));
  std::atomic<bool> keeping{true};
  // The keeper takes what the relay sends it, so that it is never dropped as
  // one that does not read.
  std::thread drain([&] {
    std::string message;
    while (keeping) keeper.link().receive(message, 20ms);
  });
  child::Process guest({TOPIARY_NET, "--relay", relay.url(), "--join", code, "--turns", data + "net_guest.turns",
                             "--patience", "60"},
                            dir / "guest.out", dir / "guest.err");
  const int host_status = host.wait(600s), guest_status = guest.wait(600s);
  if (host_status != 0 || guest_status != 0)
    throw std::runtime_error("the game did not play through: host " + std::to_string(host_status) + " (" +
                             read_all(dir / "host.err") + "), guest " + std::to_string(guest_status) + " (" +
                             read_all(dir / "guest.err") + ")");

  journal::Journal recorded;
  if (journal::load_journal((dir / "host.tj").string(), kProgramVersion, "topiary-catchup-figures", recorded))
    throw std::runtime_error("the host's journal does not load");
  const uint64_t journal_bytes = fs::file_size(dir / "host.tj");

  std::vector<double> net_wall, ref_wall;
  uint64_t game_ms = 0;
  Ended reference_end;
  for (int i = 0; i < runs; ++i) {
    // Taking turns which goes first, so that neither always meets a warm cache.
    Ended a, b;
    if (i % 2 == 0) {
      ref_wall.push_back(replay_alone(recorded, game_ms, a));
      net_wall.push_back(catch_up(relay, code, b));
    } else {
      net_wall.push_back(catch_up(relay, code, b));
      ref_wall.push_back(replay_alone(recorded, game_ms, a));
    }
    if (!a.ended || !b.ended || a.hash != b.hash) throw std::runtime_error("the late watcher's game ended otherwise than the journal's");
    reference_end = a;
  }
  keeping = false;
  drain.join();
  fs::remove_all(dir);

  const double game_s = static_cast<double>(game_ms) / 1000.0;
  std::printf("a whole game: %.1f s of game time, a journal of %llu bytes, %d runs each\n", game_s,
              static_cast<unsigned long long>(journal_bytes), runs);
  std::printf("%-34s %12s %12s %12s\n", "", "median wall", "best wall", "game/wall");
  const auto row = [&](const char* what, const std::vector<double>& wall) {
    std::printf("%-34s %10.1f ms %10.1f ms %12.0f\n", what, median(wall) * 1000, *std::min_element(wall.begin(), wall.end()) * 1000,
                game_s / median(wall));
  };
  row("late watcher through the relay", net_wall);
  row("the journal file alone", ref_wall);
  std::printf("catch-up / journal alone (median wall): %.2f\n", median(net_wall) / median(ref_wall));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc > 1) runs = std::max(1, std::min(1000, std::atoi(argv[1])));
  try {
    return figures(runs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-catchup-figures: %s\n", e.what());
    return 1;
  }
}
