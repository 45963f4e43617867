// topiary-net: the game over the relay, headless, for tests and tools. The
// host plays a script on the virtual clock, as topiary-replay does; the
// guest runs the host's game from the relay and plays side B from a script
// of turns; a watcher only runs it. Each can keep its journal and save the
// picture and the state at the end.
//   topiary-net --relay URL --host [--script FILE] [--until MS] [--hold-at-shot N] [COMMON]
//   topiary-net --relay URL --join CODE [--turns FILE] [--plant-desync SHOT] [--drop-link-at-turn N] [--take-over S] [COMMON]
//   topiary-net --relay URL --watch CODE [COMMON]
//   COMMON: [--journal FILE] [--final-shot PNG] [--final-state JSON] [--patience S] [--rejoin-tries N]
//           [--relay-ca FILE] (for wss: the CAs to check the relay with; TOPIARY_RELAY_CA too)
// The host prints "room CODE" on stdout as soon as it has the room.
// A turns file has the host's script lines (T move X Y, T down left, ...)
// and "T turn" lines, each starting the events of the guest's next turn; T
// sets the pace within a turn. Exit status: the game's, 1 when the relay
// cannot be reached, 2 a bad option or script, 4 out of step.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "net/session.h"
#include "inspect/snapshot.h"
#include "inspect/state_dump.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "hosts/headless/script.h"
#include "machine/layer.h"
#include "state/state.h"

using namespace topiary;

namespace {

constexpr const char* kUsage =
    "usage: topiary-net --relay URL (--host [--script FILE] [--until MS] [--hold-at-shot N] | --join CODE [--turns FILE] [--plant-desync SHOT] [--drop-link-at-turn N]\n"
    "                   [--take-over S] | --watch CODE) [--journal FILE] [--final-shot PNG] [--final-state JSON] [--patience S]\n"
    "                   [--rejoin-tries N] [--relay-ca FILE]";

int usage(const std::string& why) {
  std::fprintf(stderr, "topiary-net: %s\n%s\n", why.c_str(), kUsage);
  return 2;
}

std::vector<std::vector<net::TimedEvent>> read_turns(const std::string& text) {
  std::vector<std::vector<net::TimedEvent>> turns;
  uint64_t previous = 0, last = 0;
  for (const script::Line& line : script::split(text)) {
    const uint64_t at = script::read_next_time(line, previous);
    if (line.words.size() == 2 && line.words[1].text == "turn") {
      turns.emplace_back();
      last = at;
      continue;
    }
    if (turns.empty()) throw ScriptError(line.number, "an event before the first turn");
    net::TimedEvent e;
    e.event = script::read_event(line);
    if (e.event.kind != InputEvent::Move && e.event.kind != InputEvent::ButtonDown && e.event.kind != InputEvent::ButtonUp)
      throw ScriptError(line.number, "a guest's turn has only pointer events");
    e.delay_ms = static_cast<uint32_t>(std::min<uint64_t>(at - last, 60'000));
    last = at;
    turns.back().push_back(e);
  }
  return turns;
}

}  // namespace

int main(int argc, char** argv) {
  std::string relay_url, role, code, script_path, turns_path, final_shot, final_state;
  net::NetOptions options;
  options.virtual_clock = true;
  HeadlessOptions headless;
  headless.end_ms = 3'600'000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf("%s\n", kUsage);
      return 0;
    }
    if (arg == "--host") {
      role = "host";
      continue;
    }
    if (i + 1 >= argc) return usage("a value must follow " + arg);
    const std::string value = argv[++i];
    long long n = 0;
    if (arg == "--relay") relay_url = value;
    else if (arg == "--join" || arg == "--watch") role = arg.substr(2), code = net::tidy_code(value);
    else if (arg == "--script") script_path = value;
    else if (arg == "--relay-ca") options.relay.ca_file = value;
    else if (arg == "--turns") turns_path = value;
    else if (arg == "--journal") options.journal_path = value;
    else if (arg == "--final-shot") final_shot = value;
    else if (arg == "--final-state") final_state = value;
    else if ((arg == "--until" || arg == "--plant-desync" || arg == "--patience" || arg == "--hold-at-shot" ||
              arg == "--rejoin-tries" || arg == "--take-over" || arg == "--drop-link-at-turn") &&
             script::read_integer(value, n) && n > 0) {
      if (arg == "--until") headless.end_ms = static_cast<uint64_t>(n);
      else if (arg == "--hold-at-shot") options.hold_at_shot = static_cast<int>(std::min<long long>(n, 1 << 30));
      else if (arg == "--take-over") options.take_over_after = std::chrono::milliseconds(std::min<long long>(n, 3600) * 1000);
      else if (arg == "--rejoin-tries") options.rejoin_tries = static_cast<int>(std::min<long long>(n, 100));
      else if (arg == "--drop-link-at-turn") options.drop_link_at_turn = static_cast<int>(std::min<long long>(n, 1 << 30));
      else if (arg == "--plant-desync") options.plant_desync_at = static_cast<int>(std::min<long long>(n, 1 << 30));
      else options.patience = std::chrono::milliseconds(std::min<long long>(n, 3600) * 1000);
    } else {
      return usage("unknown argument or bad value: " + script::shown(arg) + " " + script::shown(value));
    }
  }
  if (role.empty() || relay_url.empty()) return usage("--relay and one of --host, --join, --watch are needed");
  {
    // The CA file, from the option or else TOPIARY_RELAY_CA, outlives the URL's reading.
    std::string ca = options.relay.ca_file;
    if (ca.empty())
      if (const char* variable = std::getenv("TOPIARY_RELAY_CA")) ca = variable;
    if (!net::parse_relay_url(relay_url, options.relay))
      return usage("not a relay URL (ws:// or wss://HOST:PORT/): " + script::shown(relay_url));
    options.relay.ca_file = ca;
  }

  HeadlessBackend backend(headless);
  SoundCapture sound(backend, 1);
  try {
    if (!script_path.empty() || !turns_path.empty()) {
      std::string text;
      const std::string& path = script_path.empty() ? turns_path : script_path;
      if (!script::read_file(path, text)) {
        std::fprintf(stderr, "topiary-net: cannot read %s\n", path.c_str());
        return 1;
      }
      if (!script_path.empty()) backend.load_script(text);
      else options.guest_turns = read_turns(text);
    }
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "topiary-net: %s: %s\n", (script_path.empty() ? turns_path : script_path).c_str(), e.what());
    return 2;
  }
  std::string failure;
  options.on_room = [](const std::string& room) {
    std::printf("room %s\n", room.c_str());
    std::fflush(stdout);
  };
  options.on_end = [&](const Game& g, const Screen& screen) {
    try {
      if (!final_shot.empty()) save_png(screen, final_shot);
      if (!final_state.empty()) {
        std::ofstream out(final_state, std::ios::binary);
        out << dump_lines(dump_game(g));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + final_state);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  try {
    Layer window(backend, sound);
    const int status = role == "host" ? net::host_game(window, options, "topiary-net")
                                      : net::join_game(window, options, code, role == "watch", "topiary-net");
    if (!failure.empty()) {
      std::fprintf(stderr, "topiary-net: %s\n", failure.c_str());
      return 1;
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "topiary-net: %s\n", e.what());
    return 1;
  }
}
