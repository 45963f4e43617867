// topiary-run: the game in its window. Options: --help, --version, and the
// journal's two: --record FILE plays as usual and writes what the window
// answered the game to FILE; --play FILE shows such a session back. It reads
// no files but its font and a journal to show. --computer A|B|AB lets the
// computer play those sides, --level easy|normal|hard how well.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "computer/player.h"
#include "hosts/journal/session.h"
#include "hosts/sdl/backend.h"
#include "machine/font.h"
#include "machine/layer.h"
#include "net/session.h"
#include "sound/sound.h"
#include "shell/entry.h"
#include "shell/icon.h"
#include "shell/program.h"
#include "state/state.h"

namespace {

// The task bar's and the title bar's: large enough for a dock's tile, small
// enough to cost nothing at start-up.
constexpr int kWindowIconSize = 128;

constexpr const char* kUsage =
    "usage: topiary-run [--help | --version | [--computer A|B|AB] [--level easy|normal|hard] [--record FILE] | "
    "--play FILE | --host | --join CODE [--take-over S] | --watch CODE]";
constexpr const char* kDefaultRelay = "ws://127.0.0.1:7681/";

bool has_value(const char* variable) { return variable && *variable; }

int refuse(const char* what, const char* arg) {
  std::fprintf(stderr, "topiary-run: %s '%s'\n%s\n", what, topiary::shown_argument(arg).c_str(), kUsage);
  return 2;
}

// A value that does not fit its option: one line, status 2.
int refuse_value(const char* option, const char* takes, const char* arg) {
  std::fprintf(stderr, "topiary-run: %s takes %s, not '%s'\n", option, takes, topiary::shown_argument(arg).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Past the file size limit a journal's write fails (EFBIG) and stops the
  // recording as a full disk does, instead of the signal ending the game.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string record, play;
  topiary::computer::PlayerOptions computer;
  bool level_given = false;
  // Over the network: --host, --join CODE or --watch CODE, and --relay URL
  // and --record FILE (the journal kept) in any order after it.
  std::string role, code, relay = kDefaultRelay;
  // The guest takes the game over from a host gone for good, by itself:
  // this many seconds after the host's seat emptied, and only once the
  // relay allows it (its --takeover-seconds, 30 unless told).
  int take_over_seconds = 0;
  if (argc > 1 && (std::strcmp(argv[1], "--host") == 0 || std::strcmp(argv[1], "--join") == 0 ||
                   std::strcmp(argv[1], "--watch") == 0)) {
    role = argv[1] + 2;
    int i = 2;
    if (role != "host") {
      if (argc < 3 || argv[2][0] == '\0') return refuse("a room code must follow", argv[1]);
      code = topiary::net::tidy_code(argv[2]);
      i = 3;
    }
    for (; i < argc; i += 2) {
      const bool take_over = role == "join" && std::strcmp(argv[i], "--take-over") == 0;
      const bool known = std::strcmp(argv[i], "--relay") == 0 || std::strcmp(argv[i], "--record") == 0 || take_over;
      if (!known) return refuse("unknown argument", argv[i]);
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return refuse("a value must follow", argv[i]);
      if (take_over) {
        char* end = nullptr;
        errno = 0;
        const long seconds = std::strtol(argv[i + 1], &end, 10);
        if (errno != 0 || *end != '\0' || argv[i + 1][0] == '-' || argv[i + 1][0] == '+' || seconds > 3600)
          return refuse_value(argv[i], "whole seconds from 0 to 3600", argv[i + 1]);
        take_over_seconds = static_cast<int>(seconds);
        continue;
      }
      (argv[i][2] == 'r' && argv[i][3] == 'e' && argv[i][4] == 'l' ? relay : record) = argv[i + 1];
    }
  } else if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s   Topiary-Run, a garden game for two sides, in its own window: arrow keys and Enter "
                "in the menu, the mouse in the garden; --computer A, B or AB lets the computer play those "
                "sides (AB: a game that plays itself), --level easy, normal or hard how well (normal "
                "unless given); --record FILE keeps the session in a journal for topiary-replay (from a "
                "clone: ./play --record FILE, ./play replay --journal FILE), --play FILE shows one back; "
                "--host plays over a relay (topiary-relay; --relay URL, ws://127.0.0.1:7681/ unless told) "
                "and prints the room's code, --join CODE plays side B there (and takes the game over, both sides at "
                "this window, when the host has gone for good: --take-over S seconds after it left, once the relay "
                "allows), --watch CODE watches\n",
                kUsage);
    return 0;
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(topiary::kProgramVersion);
    return 0;
  }
  for (int i = 1; role.empty() && i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    const bool journal = std::strcmp(arg, "--record") == 0 || std::strcmp(arg, "--play") == 0;
    if (journal && record.empty() && play.empty()) {
      if (value[0] == '\0') return refuse("a file name must follow", arg);
      (arg[2] == 'r' ? record : play) = value;
      ++i;
    } else if (std::strcmp(arg, "--computer") == 0 && !computer.sides.any()) {
      if (!topiary::computer::parse_sides(value, computer.sides)) return refuse_value(arg, "A, B or AB", value);
      ++i;
    } else if (std::strcmp(arg, "--level") == 0 && !level_given) {
      if (!topiary::computer::parse_level(value, computer.level)) return refuse_value(arg, "easy, normal or hard", value);
      level_given = true;
      ++i;
    } else {
      // An option of ours followed by more is refused for the extra word.
      const bool alone = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
      return refuse("unknown argument", alone && i + 1 < argc ? argv[i + 1] : arg);
    }
  }
  if (level_given && !computer.sides.any()) {
    std::fprintf(stderr, "topiary-run: --level is the computer's: give --computer A, B or AB with it\n");
    return 2;
  }
  if (computer.sides.any() && !play.empty()) {
    std::fprintf(stderr, "topiary-run: --computer does not go with --play: a journal shows back the way it was played\n");
    return 2;
  }
  topiary::net::NetOptions net;
  if (!role.empty() && !topiary::net::parse_relay_url(relay, net.relay)) return refuse("not a relay URL (ws:// or wss://HOST:PORT/)", relay.c_str());
  // For a wss relay whose certificate the system's CAs do not vouch for:
  // the CAs that do, in a file (the certificate is checked either way).
  if (const char* ca = std::getenv("TOPIARY_RELAY_CA"); has_value(ca)) net.relay.ca_file = ca;
  // A journal that does not fit is refused before anything else.
  topiary::journal::Journal journal;
  if (!play.empty())
    if (int status = topiary::journal::load_journal(play, topiary::kProgramVersion, "topiary-run", journal)) return status;
  // Without a display the window library would try every driver and print
  // their complaints; one line says it all.
  if (!has_value(std::getenv("DISPLAY")) && !has_value(std::getenv("WAYLAND_DISPLAY")) &&
      !has_value(std::getenv("SDL_VIDEODRIVER"))) {
    std::fprintf(stderr, "topiary-run: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return 1;
  }
  // Whatever fails to start (the font, the window, a missing code page in
  // the system's iconv) ends in one line and status 1.
  return topiary::run_guarded("topiary-run", [&] {
    // The font first, so that a broken one is reported before a window opens.
    topiary::Font check(topiary::kDefaultFontPath);
    // So is a journal that cannot be written.
    if (!record.empty()) {
      std::FILE* file = std::fopen(record.c_str(), "ab");
      if (!file) {
        std::fprintf(stderr, "topiary-run: cannot write the journal %s: %s\n", record.c_str(), std::strerror(errno));
        return 1;
      }
      std::fclose(file);
    }
    topiary::WindowIcon icon;
    try {
      icon = {kWindowIconSize, topiary::draw_icon(kWindowIconSize)};
    } catch (const std::exception&) {
      // Without its icon the window still plays.
    }
    std::function<int(topiary::Layer&)> program = topiary::run_program;
    std::string title;
    topiary::net::Room room;
    if (!role.empty()) {
      // The room before the window: its code goes in the title, and a relay
      // that cannot be reached is one line, not an empty window.
      net.journal_path = record;
      net.take_over_after = std::chrono::seconds(take_over_seconds);
      net.on_room = [](const std::string& room_code) {
        std::printf("room %s\n", room_code.c_str());
        std::fflush(stdout);
      };
      if (int status = role == "host" ? topiary::net::open_room(net, "topiary-run", room)
                                      : topiary::net::enter_room(net, code, role == "watch", "topiary-run", room))
        return status;
      title = "Topiary-Run - room " + room.code + (role == "host" ? "" : role == "join" ? " (guest)" : " (watching)");
      program = [&](topiary::Layer& window) {
        // A lost connection in the title as well as on stderr.
        if (auto* sdl = dynamic_cast<topiary::SdlBackend*>(&window.backend()))
          net.on_status = [sdl](const std::string& note) { sdl->set_title_note(note); };
        return role == "host" ? topiary::net::host_game(window, net, room, "topiary-run")
                              : topiary::net::join_game(window, net, room, "topiary-run");
      };
    } else if (computer.sides.any())
      program = [&](topiary::Layer& window) {
        // The computer's pointer goes the way the window's input goes, below
        // the journal, so a journal of its games replays without it.
        if (auto* sdl = dynamic_cast<topiary::SdlBackend*>(&window.backend()))
          computer.show_pointer = [sdl](bool visible, int x, int row) { sdl->show_marker(visible, x, row); };
        topiary::computer::Player player(window.backend(), computer);
        topiary::Layer layer(player, window.sound());
        // Who won reaches the window's title, as in a game of two people.
        layer.on_result([&window](const std::string& text) { window.announce_result(text); });
        const std::function<int(topiary::Layer&)> game = [&](topiary::Layer& io) {
          topiary::Game g(io);
          player.watch(g);
          return topiary::run_program_in(g);
        };
        if (record.empty()) return game(layer);
        return topiary::journal::record_session(layer, record, topiary::kProgramVersion, game);
      };
    else if (!play.empty())
      program = [&](topiary::Layer& window) {
        return topiary::journal::show_session(window, journal, play, topiary::run_program);
      };
    else if (!record.empty())
      program = [&](topiary::Layer& window) {
        return topiary::journal::record_session(window, record, topiary::kProgramVersion, topiary::run_program);
      };
    return topiary::run_with_window(
        program, [] { return std::make_unique<topiary::WindowSound>(topiary::SoundConfig::from_environment()); }, icon,
        title);
  });
}
