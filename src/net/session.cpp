#include "net/session.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

#include "net/game_view.h"
#include "net/stream.h"
#include "machine/errors.h"
#include "hosts/journal/cursor.h"
#include "hosts/journal/player.h"
#include "hosts/journal/recorder.h"
#include "hosts/journal/replayer.h"
#include "hosts/journal/writer.h"
#include "machine/layer.h"
#include "relay/protocol.h"
#include "shell/program.h"
#include "state/state.h"

namespace topiary::net {

namespace {

using Ms = std::chrono::milliseconds;

// Thrown from a pump: ends this copy's program at once.
struct Stop {
  std::string line;
  int status;
};

std::string out_of_step(uint32_t shot) {
  return "out of step with the host at shot " + std::to_string(shot) +
         " (the game or its picture differs): stopped; the journals are kept for a bug report";
}

// Sends a journal's bytes in pieces the relay takes.
void send_journal(RelayLink& link, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += relay::kMaxPiece) {
    const size_t n = std::min(relay::kMaxPiece, bytes.size() - at);
    link.send(relay::piece_message(relay::kJournal, reinterpret_cast<const uint8_t*>(bytes.data()) + at, n));
  }
}

// The relay's first answer: its welcome, or why not.
bool welcomed(RelayLink& link, Ms patience, relay::ServerMessage& welcome, std::string& message, std::string& error) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < end) {
    if (!link.receive(message, Ms(50))) {
      if (link.closed()) break;
      continue;
    }
    const std::string bad = relay::parse_server(reinterpret_cast<const uint8_t*>(message.data()), message.size(), welcome);
    if (!bad.empty()) {
      error = "the relay sent " + bad;
      return false;
    }
    if (welcome.type == relay::kBye) {
      error = "the relay refused: " + welcome.text;
      return false;
    }
    if (welcome.type == relay::kWelcome) return true;
  }
  error = link.closed() ? "the relay closed the connection" : "no answer from the relay";
  return false;
}

// Waits, bounded, until everything queued has gone out.
void drain(RelayLink& link, Ms patience) { link.finish_sending(patience); }

class HostBackend final : public Backend {
 public:
  HostBackend(Backend& inner, RelayLink& link, NetOptions& options, std::function<void()> flush)
      : inner_(inner), link_(link), options_(options), flush_(std::move(flush)) {}
  void set_game(const Game* g) { game_ = g; }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    const size_t before = events.size();
    // The game's turn first, then the guest's messages: a guest that saw its
    // turn begin (the journal up to it may have gone out already) and sent
    // its move at once is not taken for one out of turn.
    if (game_) {
      if (const uint32_t key = shot_key(*game_); key != key_) {
        key_ = key;
        if (key) {
          ++shot_;
          mine_[shot_] = hash_game(*game_, screen);
          link_.send(relay::hash_message(shot_, mine_[shot_]));
          check(shot_);
          if (static_cast<int>(shot_) == options_.hold_at_shot) hold();
        }
      }
      if (const bool turn = guests_turn(*game_); turn != turn_) {
        turn_ = turn;
        queue_.clear();
        // Whoever held a button gives up the pointer with it released.
        for (int b = 0; b < 2; ++b)
          if (held_[b]) {
            InputEvent up;
            up.kind = InputEvent::ButtonUp;
            up.button = b;
            events.push_back(up);
          }
        waiting_for_guest_ = turn && options_.virtual_clock;
      }
    }
    take_messages(Ms(0));
    if (waiting_for_guest_) {
      // A virtual clock does not run while the guest thinks: the game waits
      // here, with everything written so far sent, until the guest's move.
      wait_for_guest();
      waiting_for_guest_ = false;
    }
    const size_t ours = events.size();
    inner_.pump(events, screen);
    if (turn_) {
      // The guest's turn: the host's pointer is not the game's.
      std::vector<InputEvent> kept(events.begin(), events.begin() + static_cast<long>(ours));
      for (size_t i = ours; i < events.size(); ++i)
        if (events[i].kind != InputEvent::Move && events[i].kind != InputEvent::ButtonDown &&
            events[i].kind != InputEvent::ButtonUp)
          kept.push_back(events[i]);
      events = std::move(kept);
      if (!queue_.empty() && static_cast<int32_t>(inner_.clock() - next_due_) >= 0) {
        events.push_back(queue_.front().event);
        queue_.pop_front();
        if (!queue_.empty()) next_due_ = inner_.clock() + queue_.front().delay_ms;
      }
    }
    if (events.size() != before) empty_polls_ = 0;
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i].kind == InputEvent::ButtonDown && events[i].button < 2) held_[events[i].button] = true;
      if (events[i].kind == InputEvent::ButtonUp && events[i].button < 2) held_[events[i].button] = false;
    }
  }
  uint32_t clock() override { return inner_.clock(); }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void beep() override { inner_.beep(); }
  void idle(uint32_t remaining_ms) override {
    empty_polls_ = 0;
    inner_.idle(remaining_ms);
  }
  bool idle_poll() override {
    // The game waits for the guest's hand to place or launch the rover, and
    // has fed it all that came: a virtual clock waits for the guest's next
    // input too, as at the turn's start. A guest that plays as it goes (a
    // person, in a window or a page) would otherwise find the host's clock
    // far ahead of its own hand.
    if (options_.virtual_clock && turn_ && queue_.empty() && game_ && game_->MoverActive.element[1] == 0 &&
        ++empty_polls_ >= kEmptyPollsBeforeSleep) {
      empty_polls_ = 0;
      wait_for_guest();
    }
    return inner_.idle_poll();
  }

  void wait_for_guest() {
    flush_();
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    // What comes now is due at once: the time the guest took went by while
    // this clock stood still.
    stood_still_ = true;
    while (queue_.empty()) {
      if (std::chrono::steady_clock::now() > end || link_.closed()) {
        stood_still_ = false;
        throw Stop{"no move from the guest in " + std::to_string(options_.patience.count() / 1000) + " s: stopped", 1};
      }
      take_messages(Ms(20));
    }
    stood_still_ = false;
  }

  void hold() {
    flush_();
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    while (watchers_ < options_.hold_for_watchers) {
      if (std::chrono::steady_clock::now() > end || link_.closed()) throw Stop{"no watcher came: stopped", 1};
      take_messages(Ms(20));
    }
  }

  // The guest's hashes that came after the game ended.
  void final_check(Ms patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (guest_present_ && guests_.size() < mine_.size() && std::chrono::steady_clock::now() < end && !link_.closed())
      take_messages(Ms(20));
  }

 private:
  void take_messages(Ms wait) {
    std::string message;
    while (link_.receive(message, wait)) {
      wait = Ms(0);
      relay::ServerMessage m;
      const std::string bad = relay::parse_server(reinterpret_cast<const uint8_t*>(message.data()), message.size(), m);
      if (!bad.empty()) {
        tell("the relay sent " + bad);
        continue;
      }
      if (m.type == relay::kInputOut) {
        std::vector<TimedEvent> got;
        if (!decode_input(m.bytes, m.size, got).empty() || !turn_) continue;  // not the game's
        for (const TimedEvent& e : got) {
          if (queue_.size() >= 4096) break;
          if (queue_.empty()) next_due_ = inner_.clock() + (stood_still_ ? 0 : e.delay_ms);
          queue_.push_back(e);
        }
      } else if (m.type == relay::kHashOut && m.seat == relay::Seat::guest) {
        if (guests_.size() < (1u << 20)) guests_[m.shot] = m.hash;
        check(m.shot);
      } else if (m.type == relay::kMembers) {
        if (m.guest && !guest_present_) tell("the guest has joined");
        else if (!m.guest && guest_present_) tell("the guest has left; the game waits for its return");
        guest_present_ = m.guest;
        watchers_ = m.watchers;
      } else if (m.type == relay::kBye) {
        tell("the relay closed the room: " + m.text);
      }
    }
    if (link_.closed() && !lost_told_) {
      lost_told_ = true;
      tell("lost the relay (" + link_.close_reason() + "); the game goes on here");
    }
  }
  void check(uint32_t shot) {
    auto a = mine_.find(shot), b = guests_.find(shot);
    if (a != mine_.end() && b != guests_.end() && a->second != b->second) {
      options_.desynced = true;
      throw Stop{"the guest is " + out_of_step(shot), 4};
    }
  }
  void tell(const std::string& line) { std::fprintf(stderr, "topiary-run: %s\n", line.c_str()); }

  Backend& inner_;
  RelayLink& link_;
  NetOptions& options_;
  std::function<void()> flush_;
  const Game* game_ = nullptr;
  uint32_t key_ = 0, shot_ = 0;
  bool turn_ = false, waiting_for_guest_ = false, stood_still_ = false, guest_present_ = false, lost_told_ = false;
  bool held_[2] = {false, false};
  int watchers_ = 0;
  int empty_polls_ = 0;
  std::deque<TimedEvent> queue_;
  uint32_t next_due_ = 0;
  std::map<uint32_t, uint64_t> mine_, guests_;
};

// The guest's and a watcher's copy: the game run from the stream, hashed
// at each shot's start against the host's.
class CopyBackend final : public Backend {
 public:
  CopyBackend(Backend& replay, JournalStream& stream, RelayLink& link, NetOptions& options, bool guest)
      : replay_(replay), stream_(stream), link_(link), options_(options), guest_(guest) {}
  void set_game(Game* g) {
    game_ = g;
    // The host's hash may come while the stream waits for the host's next
    // bytes (it stopped out of step, say): checked there too.
    stream_.while_waiting = [this] { check(); };
  }
  ~CopyBackend() override { stream_.while_waiting = nullptr; }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    if (game_) {
      if (const uint32_t key = shot_key(*game_); key != key_) {
        key_ = key;
        if (key) {
          ++shot_;
          // A planted fault: the game's state changed as a bad copy would.
          if (static_cast<int>(shot_) == options_.plant_desync_at) game_->SideScore(1) = game_->SideScore(1) + 7;
          mine_[shot_] = hash_game(*game_, screen);
          if (guest_) link_.send(relay::hash_message(shot_, mine_[shot_]));
          if (guest_ && guests_turn(*game_) && next_turn_ < options_.guest_turns.size()) send_turn(options_.guest_turns[next_turn_++]);
        }
      }
    }
    check();
    replay_.pump(events, screen);
  }
  uint32_t clock() override { return replay_.clock(); }
  TimeOfDay time_of_day() override { return replay_.time_of_day(); }
  void beep() override { replay_.beep(); }
  void idle(uint32_t remaining_ms) override { replay_.idle(remaining_ms); }
  bool idle_poll() override { return replay_.idle_poll(); }

  // Every shot hashed here against the host's, waiting (bounded) for those
  // still on their way.
  void check(bool wait = false) {
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    while (checked_ < shot_) {
      const uint32_t shot = checked_ + 1;
      const uint64_t* theirs = stream_.host_hash(shot);
      if (!theirs) {
        if (!wait || stream_.ended() || std::chrono::steady_clock::now() > end) return;
        stream_.pull(Ms(20));
        continue;
      }
      if (*theirs != mine_[shot]) {
        options_.desynced = true;
        throw Stop{"this copy is " + out_of_step(shot), 4};
      }
      checked_ = shot;
    }
  }

 private:
  void send_turn(const std::vector<TimedEvent>& turn) {
    for (size_t at = 0; at < turn.size(); at += kMaxEventsPerMessage) {
      const std::vector<TimedEvent> part(turn.begin() + static_cast<long>(at),
                                         turn.begin() + static_cast<long>(std::min(turn.size(), at + kMaxEventsPerMessage)));
      const std::string bytes = encode_input(part);
      link_.send(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
  }

  Backend& replay_;
  JournalStream& stream_;
  RelayLink& link_;
  NetOptions& options_;
  bool guest_;
  Game* game_ = nullptr;
  uint32_t key_ = 0, shot_ = 0, checked_ = 0;
  size_t next_turn_ = 0;
  std::map<uint32_t, uint64_t> mine_;
};

// The guest's window: its pointer goes to the host as it moves, each
// message with the time since the one before, so that the host feeds it at
// the guest's pace. The window's other input stays the showing's own.
class TapBackend final : public Backend {
 public:
  TapBackend(Backend& inner, RelayLink& link) : inner_(inner), link_(link), last_(inner.clock()) {}
  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    const size_t before = events.size();
    inner_.pump(events, screen);
    std::vector<TimedEvent> pointer;
    for (size_t i = before; i < events.size() && pointer.size() < kMaxEventsPerMessage; ++i) {
      const InputEvent& e = events[i];
      if (e.kind != InputEvent::Move && e.kind != InputEvent::ButtonDown && e.kind != InputEvent::ButtonUp) continue;
      TimedEvent t;
      t.event = e;
      pointer.push_back(t);
    }
    if (pointer.empty()) return;
    const uint32_t now = inner_.clock();
    pointer.front().delay_ms = std::min<uint32_t>(now - last_, 60'000);
    last_ = now;
    const std::string bytes = encode_input(pointer);
    link_.send(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  uint32_t clock() override { return inner_.clock(); }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void beep() override { inner_.beep(); }
  void idle(uint32_t remaining_ms) override { inner_.idle(remaining_ms); }
  bool idle_poll() override { return inner_.idle_poll(); }

 private:
  Backend& inner_;
  RelayLink& link_;
  uint32_t last_;
};

void say(const char* who, const std::string& line) { std::fprintf(stderr, "%s: %s\n", who, line.c_str()); }

}  // namespace

std::string tidy_code(const std::string& typed) {
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    code += c;
  }
  return code;
}

int open_room(NetOptions& options, const char* who, Room& room) {
  room.link = std::make_unique<RelayLink>(options.relay);
  std::string error, message;
  if (!room.link->open(options.patience, error)) return say(who, error), 1;
  room.link->send(relay::create_message());
  relay::ServerMessage welcome;
  if (!welcomed(*room.link, options.patience, welcome, message, error)) return say(who, error), 1;
  room.code = welcome.code;
  if (options.on_room) options.on_room(welcome.code);
  return 0;
}

int enter_room(NetOptions& options, const std::string& code, bool watch, const char* who, Room& room) {
  if (!relay::valid_code(code))
    return say(who, "'" + code.substr(0, 16) + "' is no room code (" + std::to_string(relay::kCodeLength) + " letters and digits)"), 2;
  room.link = std::make_unique<RelayLink>(options.relay);
  room.watch = watch;
  std::string error, message;
  if (!room.link->open(options.patience, error)) return say(who, error), 1;
  room.link->send(relay::join_message(watch ? relay::Seat::watcher : relay::Seat::guest, code, nullptr));
  relay::ServerMessage welcome;
  if (!welcomed(*room.link, options.patience, welcome, message, error)) return say(who, error), 1;
  room.code = code;
  return 0;
}

int host_game(Layer& window, NetOptions& options, const char* who) {
  Room room;
  if (int status = open_room(options, who, room)) return status;
  return host_game(window, options, room, who);
}

int join_game(Layer& window, NetOptions& options, const std::string& code, bool watch, const char* who) {
  Room room;
  if (int status = enter_room(options, code, watch, who, room)) return status;
  return join_game(window, options, room, who);
}

int host_game(Layer& window, NetOptions& options, Room& room, const char* who) {
  RelayLink& link = *room.link;

  journal::Header header;
  header.program = kProgramVersion;
  header.wall_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<Ms>(std::chrono::system_clock::now().time_since_epoch()).count());
  header.clock_origin = window.backend().clock();
  std::unique_ptr<journal::Writer> writer;
  try {
    writer = std::make_unique<journal::Writer>(options.journal_path.empty() ? "/dev/null" : options.journal_path, header);
  } catch (const std::exception& e) {
    return say(who, e.what()), 1;
  }
  send_journal(link, journal::header_bytes(header));
  writer->tee([&](const std::string& bytes) { send_journal(link, bytes); });
  HostBackend host(window.backend(), link, options, [&] { writer->flush(); });
  journal::RecordingBackend recording(host, *writer, !options.virtual_clock);
  journal::RecordingMidi midi(window.midi(), *writer);
  Layer layer(recording);
  layer.attach_midi(midi);
  Game game(layer);
  host.set_game(&game);
  if (options.on_start) options.on_start(game, layer.screen);
  int status = 0;
  try {
    try {
      status = run_program_in(game);
    } catch (const ProgramEnd&) {
      status = 0;
    }
    writer->end(status);
    drain(link, options.patience);
    host.final_check(options.patience);
  } catch (const Stop& stop) {
    say(who, stop.line);
    writer->flush();
    status = stop.status;
  }
  writer->close();
  drain(link, options.patience);
  if (options.on_end) options.on_end(game, layer.screen);
  return status;
}

int join_game(Layer& window, NetOptions& options, Room& room, const char* who) {
  RelayLink& link = *room.link;
  const bool watch = room.watch;

  JournalStream stream(link, options.patience);
  int status = 0;
  auto keep = [&] {
    if (options.journal_path.empty()) return;
    std::ofstream out(options.journal_path, std::ios::binary);
    out.write(stream.bytes().data(), static_cast<std::streamsize>(stream.bytes().size()));
    if (!out) say(who, "cannot write the journal " + options.journal_path);
  };
  try {
    const journal::Journal journal = stream.journal(kProgramVersion);
    // Headless, the copy runs as fast as the stream comes (a late joiner
    // catches up at once); in a window, at the recorded pace.
    std::unique_ptr<TapBackend> tap;
    std::unique_ptr<journal::ReplayBackend> replay;
    std::unique_ptr<journal::PlaybackBackend> playback;
    std::unique_ptr<MidiOut> midi;
    Backend* source = nullptr;
    journal::Cursor* cursor = nullptr;
    if (options.virtual_clock) {
      replay = std::make_unique<journal::ReplayBackend>(journal);
      midi = std::make_unique<journal::ReplayMidi>(*replay);
      source = replay.get();
      cursor = &replay->cursor();
    } else {
      if (!watch) tap = std::make_unique<TapBackend>(window.backend(), link);
      playback = std::make_unique<journal::PlaybackBackend>(journal, tap ? static_cast<Backend&>(*tap) : window.backend());
      midi = std::make_unique<journal::PlaybackMidi>(*playback, window.midi());
      source = playback.get();
      cursor = &playback->cursor();
    }
    CopyBackend copy(*source, stream, link, options, !watch);
    Layer layer(copy);
    layer.attach_midi(*midi);
    Game game(layer);
    copy.set_game(&game);
    if (playback) {
      // A window waiting for the host's next bytes still takes its input:
      // the guest's move may be what the host waits for.
      stream.while_waiting = [&] {
        copy.check();
        playback->keep_window_alive();
        if (playback->ended_by_viewer()) throw Stop{"left the room", 0};
      };
    }
    if (options.on_start) options.on_start(game, layer.screen);
    try {
      try {
        status = run_program_in(game);
      } catch (const ProgramEnd&) {
        status = 0;
      }
      if (!cursor->failure().empty()) throw Stop{"the host's journal does not read: " + cursor->failure(), 2};
      if (playback && playback->ended_by_viewer()) {
        keep();
        return 0;
      }
      cursor->finish(status);
      copy.check(true);
      if (cursor->ran_out()) say(who, "the host's journal stopped" + (stream.end_reason().empty() ? "" : " (" + stream.end_reason() + ")") + ": the game ends here");
    } catch (const Stop& stop) {
      say(who, stop.line);
      status = stop.status;
    } catch (const journal::JournalMismatch& e) {
      say(who, "this copy left the host's game: " + std::string(e.what()) + "; stopped");
      options.desynced = true;
      status = 4;
    }
    if (options.on_end) options.on_end(game, layer.screen);
  } catch (const journal::JournalError& e) {
    say(who, std::string("the host's journal does not read: ") + e.what());
    status = 2;
  } catch (const NetError& e) {
    say(who, e.what());
    status = 1;
  }
  keep();
  return status;
}

}  // namespace topiary::net
