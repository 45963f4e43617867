// The game over the relay. The host's program is the game, run on its own
// window as usual; its journal goes to the relay as it is written, and the
// guest's pointer comes back and is fed to the game on side B's turns. The
// guest and the watchers run the same game from the host's journal, as a
// showing of a journal file does, and hash it at each shot's start against
// the host's hashes: a copy out of step stops with one line.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/guest_input.h"
#include "net/relay_link.h"
#include "relay/protocol.h"

namespace topiary {

class Layer;
class Screen;
struct Game;

namespace net {

struct NetOptions {
  RelayAddress relay;
  // Where this copy keeps its journal (the host's own; the stream for the
  // others), for a bug report; empty: not kept.
  std::string journal_path;
  // How long to wait for the relay, and for the host's journal to go on.
  std::chrono::milliseconds patience{60'000};
  // A virtual clock (headless): the host waits at each of the guest's turns
  // until the guest's first input has come, and the journal has no pacing marks.
  bool virtual_clock = false;
  // A window's or a page's copy plays at least this far behind the host,
  // against the stream's jitter, once it has caught up with the game (more
  // for a while after a piece came late).
  std::chrono::milliseconds live_buffer{50};
  // The host: told the room's code once the relay gave it.
  std::function<void(const std::string& code)> on_room;
  // A scripted guest: at each of its turns it sends the next of these.
  std::vector<std::vector<TimedEvent>> guest_turns;
  // The host: at the start of this shot, waits (bounded) until this many
  // watchers are in the room; so a test has a watcher join late for sure.
  int hold_at_shot = -1;
  int hold_for_watchers = 1;
  // For tests: this copy's state is changed at the start of this shot, as a
  // fault would change it.
  int plant_desync_at = -1;
  // For tests: the guest's link is lost (as a network loses it) just before
  // it sends its move at this turn of its own (the first is 1).
  int drop_link_at_turn = -1;
  // A line on the connection's state for the window's title (empty: all is
  // well again); the terminal gets each on stderr as well.
  std::function<void(const std::string&)> on_status;
  // A lost link comes back by itself: this many tries, the first after
  // `rejoin_wait`, each wait twice the one before (at most 4 s).
  int rejoin_tries = 10;
  std::chrono::milliseconds rejoin_wait{200};
  // The guest: once the host's seat has been empty this long and the
  // host's journal has stopped, take the game over and go on as its host
  // (the relay grants it only after its own --takeover-seconds). Negative:
  // never.
  std::chrono::milliseconds take_over_after{-1};
  // The game as it starts, and its picture (a page shows them as they go).
  std::function<void(Game&, const Screen&)> on_start;
  // The game as it ended, before its layer goes.
  std::function<void(const Game&, const Screen&)> on_end;
  // After the game: whether the copy stopped out of step.
  bool desynced = false;
};

// A seat in a room: the open link, the room's code and the seat's token,
// all that coming back on a new link takes.
struct Room {
  std::unique_ptr<RelayLink> link;
  std::string code;
  bool watch = false;
  relay::Seat seat = relay::Seat::watcher;
  relay::Token token{};
  RelayAddress address;
};
// Before any window opens: a new room with this program as its host, or a
// seat in the room `code` (as a watcher or the guest). 0, or the status to
// end with and one line on stderr naming `who`: 1 when the relay cannot be
// reached or refuses, 2 for a code that no room has the form of.
int open_room(NetOptions& options, const char* who, Room& room);
int enter_room(NetOptions& options, const std::string& code, bool watch, const char* who, Room& room);

// Returns the program's status, or 4 when a copy is found out of step
// (with one line on stderr naming `who`).
int host_game(Layer& window, NetOptions& options, Room& room, const char* who);
int join_game(Layer& window, NetOptions& options, Room& room, const char* who);
// Both steps at once.
int host_game(Layer& window, NetOptions& options, const char* who);
int join_game(Layer& window, NetOptions& options, const std::string& code, bool watch, const char* who);

// The room code in a URL or as typed: upper-cased, spaces and dashes left out.
std::string tidy_code(const std::string& typed);

}  // namespace net
}  // namespace topiary
