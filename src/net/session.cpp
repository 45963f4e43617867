#include "net/session.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <atomic>
#include <fstream>
#include <future>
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
#include "machine/keys.h"
#include "machine/layer.h"
#include "relay/protocol.h"
#include "shell/program.h"
#include "state/state.h"

namespace topiary::net {

namespace {

using Ms = std::chrono::milliseconds;

// A network host's journal goes out in blocks at least this often, and its
// input news no more often: every block is a message to each reader.
constexpr int kNetFlushMs = 50;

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

// The relay's first answer: its welcome, or why not (`refused`: the relay said no).
bool welcomed(RelayLink& link, Ms patience, relay::ServerMessage& welcome, std::string& message, std::string& error,
              bool* refused = nullptr) {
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
      if (refused) *refused = true;
      return false;
    }
    if (welcome.type == relay::kWelcome) return true;
  }
  error = link.closed() ? "the relay closed the connection" : "no answer from the relay";
  return false;
}

// Waits, bounded, until everything queued has gone out.
void drain(RelayLink& link, Ms patience) {
  link.hurry();
  link.finish_sending(patience);
}

// What coming back to a room on a new link takes.
struct SeatKey {
  RelayAddress address;
  std::string code;
  relay::Seat seat = relay::Seat::watcher;
  relay::Token token{};
  explicit SeatKey(const Room& room) : address(room.address), code(room.code), seat(room.seat), token(room.token) {}
};

struct Rejoined {
  std::unique_ptr<RelayLink> link;
  relay::ServerMessage held;  // the host's: what the room holds
  std::string error;
  bool refused = false;  // the relay said no: trying again will not help
};

// One try at the seat on a new link: the host with its token (the relay
// then says how much of the journal it holds), the guest with its token
// and a watcher with the code, each holding the first `held` bytes.
Rejoined try_rejoin(const SeatKey& key, uint64_t held, Ms patience) {
  Rejoined r;
  const Ms wait = std::min(patience, Ms(3000));
  auto link = std::make_unique<RelayLink>(key.address);
  if (!link->open(wait, r.error)) return r;
  const bool host = key.seat == relay::Seat::host;
  link->send(host ? relay::join_message(relay::Seat::host, key.code, &key.token)
                  : relay::rejoin_message(key.seat, key.code, key.seat == relay::Seat::guest ? &key.token : nullptr, held));
  relay::ServerMessage welcome;
  std::string message;
  if (!welcomed(*link, wait, welcome, message, r.error, &r.refused)) return r;
  if (welcome.seat != key.seat) {
    r.error = "the relay gave another seat";
    r.refused = true;
    return r;
  }
  if (host) {
    // The relay's next word to a returning host.
    if (!link->receive(message, wait) ||
        !relay::parse_server(reinterpret_cast<const uint8_t*>(message.data()), message.size(), r.held).empty() ||
        r.held.type != relay::kHeld) {
      r.error = "the relay did not say how much of the journal it holds";
      return r;
    }
  }
  r.link = std::move(link);
  return r;
}

// Tries again and again, each wait twice the one before; `pause` waits
// (a window goes on answering meanwhile) and returns false to give up.
Rejoined rejoin(const SeatKey& key, uint64_t held, const NetOptions& options, const std::function<bool(Ms)>& pause) {
  Rejoined r;
  Ms wait = options.rejoin_wait;
  for (int i = 0; i < options.rejoin_tries; ++i) {
    if (!pause(wait)) break;
    r = try_rejoin(key, held, options.patience);
    if (r.link || r.refused) return r;
    wait = std::min(wait * 2, Ms(4000));
  }
  if (r.error.empty()) r.error = "no answer";
  return r;
}

// A line for the terminal and the window's title at once.
void tell_status(const NetOptions& options, const char* who, const std::string& line, const std::string& title) {
  std::fprintf(stderr, "%s: %s\n", who, line.c_str());
  if (options.on_status) options.on_status(title);
}

class HostBackend final : public Backend {
 public:
  HostBackend(Backend& inner, Room& room, NetOptions& options, const char* who, std::function<void()> flush)
      : inner_(inner), room_(room), options_(options), who_(who), flush_(std::move(flush)) {}
  ~HostBackend() override {
    cancel_ = true;
    if (rejoining_.valid()) rejoining_.wait();
  }
  void set_game(const Game* g) { game_ = g; }
  // A guest that took the game over: the room's journal so far (and its
  // hashes) is the one it goes on from, its shots counted on from the copy's,
  // and every turn is its own.
  void continue_from(const std::string& bytes, uint32_t hashes, uint32_t shot, uint32_t key) {
    sent_ = bytes;
    kept_ = bytes.size();
    hashes_.assign(hashes, {0, std::string()});
    shot_ = shot;
    key_ = key;
    alone_ = true;
  }

  // The journal as it is written, and the hashes in it, kept until the game
  // ends: a host whose link dropped sends what the relay lacks.
  void out_journal(const std::string& bytes) {
    gather_on(*room_.link);
    if (kept_ + bytes.size() > kMaxKept) {
      lost_for_good_ = true;
    } else {
      sent_ += bytes;
      kept_ += bytes.size();
    }
    if (live()) {
      send_journal(*room_.link, bytes);
      // A click goes at once, as its block did (the writer's).
      if (click_) room_.link->hurry();
    }
    click_ = false;
  }
  void out_hash(uint32_t shot, uint64_t hash) {
    const std::string message = relay::hash_message(shot, hash);
    hashes_.push_back({sent_.size(), message});
    if (live()) room_.link->send(message);
  }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    const size_t before = events.size();
    // The game's turn first, then the guest's messages: a guest that saw its
    // turn begin (the journal up to it may have gone out already) and sent
    // its move at once is not taken for one out of turn.
    bool hold_here = false;
    if (game_) {
      if (const uint32_t key = shot_key(*game_); key != key_) {
        key_ = key;
        if (key) {
          ++shot_;
          mine_[shot_] = hash_game(*game_, screen);
          out_hash(shot_, mine_[shot_]);
          check(shot_);
          hold_here = static_cast<int>(shot_) == options_.hold_at_shot;
        }
      }
      if (const bool turn = !alone_ && guests_turn(*game_); turn != turn_) {
        turn_ = turn;
        queue_.clear();
        settle_ = 0;
        // Whoever held a button gives up the pointer with it released.
        for (int b = 0; b < 2; ++b)
          if (held_[b]) {
            InputEvent up;
            up.kind = InputEvent::ButtonUp;
            up.button = b;
            events.push_back(up);
          }
        waiting_for_guest_ = turn && options_.virtual_clock;
        // A virtual clock stands still while the guest thinks: its first
        // event's delay (its think time) counts from the turn's start.
        if (options_.virtual_clock) fed_at_ = inner_.clock();
      }
    }
    // Held once the turn is known: a guest's move sent while the host
    // stands here is its turn's, not one out of turn.
    if (hold_here) hold();
    take_messages(Ms(0));
    if (waiting_for_guest_) {
      // A virtual clock does not run while the guest thinks: the game waits
      // here, with everything written so far sent, until the guest's move.
      wait_for_guest();
      waiting_for_guest_ = false;
    }
    const size_t ours = events.size();
    inner_.pump(events, screen);
    if (events.size() > before || !queue_.empty()) empty_polls_ = 0;
    if (turn_) {
      // The guest's turn: the host's pointer is not the game's.
      std::vector<InputEvent> kept(events.begin(), events.begin() + static_cast<long>(ours));
      for (size_t i = ours; i < events.size(); ++i)
        if (events[i].kind != InputEvent::Move && events[i].kind != InputEvent::ButtonDown &&
            events[i].kind != InputEvent::ButtonUp)
          kept.push_back(events[i]);
      events = std::move(kept);
      // A press, a release: the game looks at the pointer over the next few
      // polls, so what the guest did after it waits until they are by. The
      // guest's events of one moment come with no time between them, and a
      // drag's first move fed at once would be read as where the press was.
      if (settle_ > 0) --settle_;
      if (!queue_.empty() && settle_ == 0 && static_cast<int32_t>(inner_.clock() - next_due_) >= 0) {
        const InputEvent::Kind kind = queue_.front().event.kind;
        events.push_back(queue_.front().event);
        queue_.pop_front();
        if (kind == InputEvent::ButtonDown || kind == InputEvent::ButtonUp) settle_ = kSettlePumps;
        fed_at_ = inner_.clock();
        if (!queue_.empty()) next_due_ = inner_.clock() + queue_.front().delay_ms;
      }
    }
    if (events.size() != before) empty_polls_ = quiet_polls_ = 0;
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i].kind == InputEvent::ButtonDown || events[i].kind == InputEvent::ButtonUp) click_ = true;
      if (events[i].kind == InputEvent::Close) closed_ = true;
      if (events[i].kind == InputEvent::ButtonDown && events[i].button < 2) held_[events[i].button] = true;
      if (events[i].kind == InputEvent::ButtonUp && events[i].button < 2) held_[events[i].button] = false;
    }
  }
  uint32_t clock() override { return inner_.clock(); }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void idle(uint32_t remaining_ms) override {
    empty_polls_ = quiet_polls_ = 0;
    inner_.idle(remaining_ms);
  }
  bool idle_poll() override {
    // A game waiting long for input (the rover's placing, its drag, a
    // prompt) reads no clock, and what came before the wait has gone out
    // already (the recording's flush_before_waits): what it writes meanwhile
    // (its empty polls are the journal's to keep) goes out every second, so
    // that a host at rest for a long while is not taken for one gone silent.
    if (!options_.virtual_clock && ++quiet_polls_ >= kEmptyPollsBeforeSleep) {
      const auto now = std::chrono::steady_clock::now();
      if (now - quiet_flushed_ >= kQuietFlush) {
        flush_();
        quiet_flushed_ = now;
      }
      quiet_polls_ = kEmptyPollsBeforeSleep;
    }
    if (!turn_) return inner_.idle_poll();
    if (options_.virtual_clock) {
      // The game waits for the guest's hand to place or launch the rover,
      // and has fed it all that came: a virtual clock waits for the guest's
      // next input too, as at the turn's start. A guest that plays as it
      // goes (a person, in a window or a page) would otherwise find the
      // host's clock far ahead of its own hand.
      if (queue_.empty() && game_ && game_->MoverActive.element[1] == 0 && ++empty_polls_ >= kEmptyPollsBeforeSleep) {
        empty_polls_ = 0;
        wait_for_guest();
      }
      return inner_.idle_poll();
    }
    // Its shot launched, the guest's hand has nothing more to do (the
    // prompt after it is the host's): the window waits as alone.
    if (queue_.empty() && game_ && game_->MoverActive.element[1] != 0) return inner_.idle_poll();
    // The window's poll sleeps until its own input comes (up to a second),
    // which the guest's, arriving over the link, does not end: on the
    // guest's turn the host waits on the link instead, a frame's time at a
    // time, so that the window's own keys (Esc, closing) still count soon.
    if (++empty_polls_ < kEmptyPollsBeforeSleep) return false;
    take_messages(Ms(16));
    return true;
  }

  void wait_for_guest() {
    flush_();
    room_.link->hurry();
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    // What comes now is due at once: the time the guest took went by while
    // this clock stood still.
    stood_still_ = true;
    while (queue_.empty()) {
      if (std::chrono::steady_clock::now() > end || gave_up_) {
        stood_still_ = false;
        throw Stop{"no move from the guest in " + std::to_string(options_.patience.count() / 1000) + " s: stopped", 1};
      }
      take_messages(Ms(20));
    }
    stood_still_ = false;
  }

  void hold() {
    // All written so far sent, then said, so that a test knows the game
    // stands here (it cuts a link then).
    flush_();
    drain(*room_.link, options_.patience);
    tell("holding at shot " + std::to_string(shot_) + " for " + std::to_string(options_.hold_for_watchers) + " watcher(s)");
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    while (watchers_ < options_.hold_for_watchers) {
      if (std::chrono::steady_clock::now() > end || gave_up_) throw Stop{"no watcher came: stopped", 1};
      take_messages(Ms(20));
    }
  }

  // The guest's hashes that came after the game ended.
  void final_check(Ms patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (guest_present_ && guests_.size() < mine_.size() && std::chrono::steady_clock::now() < end && !room_.link->closed())
      take_messages(Ms(20));
  }
  // The window was closed (or Ctrl+C, a stop signal): the game ends at once.
  bool closed() const { return closed_; }
  // Stops trying to come back.
  void give_up() {
    gave_up_ = true;
    cancel_ = true;
  }
  // The game is over: a link on its way back is waited for (bounded), so
  // that the rest of the journal reaches the others.
  void finish(Ms patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!gave_up_ && (rejoining_.valid() || room_.link->closed()) && std::chrono::steady_clock::now() < end) {
      take_messages(Ms(0));
      RelayLink::pause(Ms(10));
    }
  }

 private:
  bool live() const { return !rejoining_.valid() && !room_.link->closed(); }
  // The journal's pieces go to the relay at most one every kNetFlushMs,
  // whatever the game does meanwhile (its window may sleep with news written).
  // (Asked again of each new link: a lock, no more.)
  void gather_on(RelayLink& link) { link.gather(relay::kJournal, Ms(kNetFlushMs)); }

  void take_messages(Ms wait) {
    come_back();
    std::string message;
    while (room_.link->receive(message, wait)) {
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
          if (queue_.empty()) {
            // Due its delay after the guest's event before it, as the guest
            // made them, but never earlier than now. On a real clock the
            // delay after a pause is the pause, which has passed here too:
            // counted from now it held the guest's first click back by all
            // of it (up to a minute). A clock that stood still waiting for
            // it takes it at once.
            const uint32_t now = inner_.clock(), due = fed_at_ + e.delay_ms;
            next_due_ = !stood_still_ && static_cast<int32_t>(due - now) > 0 ? due : now;
          }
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
        // Only a member dropped for falling behind has its seat to come back to.
        if (m.reason != relay::Reason::too_slow) gave_up_ = true;
      }
    }
  }
  // The link lost: tries to come back on a thread of its own while the
  // game goes on here; once back, sends the journal from where the relay's
  // copy ends.
  void come_back() {
    if (gave_up_) return;
    if (rejoining_.valid()) {
      if (rejoining_.wait_for(Ms(0)) == std::future_status::timeout) return;
      Rejoined r = rejoining_.get();
      if (!r.link || lost_for_good_ || r.held.held > sent_.size() || r.held.held_hashes > hashes_.size()) {
        gave_up_ = true;
        tell_status(options_, who_, "could not come back to the room (" + (r.link ? std::string("the journal is no longer all here") : r.error) +
                                   "); the game goes on here alone", "connection lost");
        return;
      }
      room_.link = std::move(r.link);
      gather_on(*room_.link);
      uint64_t at = r.held.held;
      for (size_t k = r.held.held_hashes; k < hashes_.size(); ++k) {
        if (hashes_[k].first > at) send_journal(*room_.link, sent_.substr(at, hashes_[k].first - at));
        at = std::max<uint64_t>(at, hashes_[k].first);
        room_.link->send(hashes_[k].second);
      }
      if (at < sent_.size()) send_journal(*room_.link, sent_.substr(at));
      tell_status(options_, who_, "back in the room", "");
      return;
    }
    if (!room_.link->closed()) return;
    tell_status(options_, who_, "lost the relay (" + room_.link->close_reason() + "); the game goes on here while it comes back",
           "connection lost, coming back");
    const SeatKey key(room_);
    // Where there are no threads (the browser), the rejoin runs when next
    // looked at, the game waiting for it meanwhile.
    rejoining_ = std::async(std::launch::async | std::launch::deferred, [this, key] {
      return rejoin(key, 0, options_, [this](Ms wait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!cancel_ && std::chrono::steady_clock::now() < end) RelayLink::pause(Ms(10));
        return !cancel_.load();
      });
    });
  }
  void check(uint32_t shot) {
    auto a = mine_.find(shot), b = guests_.find(shot);
    if (a != mine_.end() && b != guests_.end() && a->second != b->second) {
      options_.desynced = true;
      throw Stop{"the guest is " + out_of_step(shot), 4};
    }
  }
  void tell(const std::string& line) { std::fprintf(stderr, "topiary-run: %s\n", line.c_str()); }

  // A journal past the relay's own limit would never be taken again.
  static constexpr size_t kMaxKept = JournalStream::kMaxBytes;

  Backend& inner_;
  Room& room_;
  NetOptions& options_;
  const char* who_;
  std::function<void()> flush_;
  std::string sent_;
  size_t kept_ = 0;
  std::vector<std::pair<uint64_t, std::string>> hashes_;  // where in sent_, the message
  std::future<Rejoined> rejoining_;
  std::atomic<bool> cancel_{false};
  bool gave_up_ = false, lost_for_good_ = false, closed_ = false, alone_ = false;
  bool click_ = false;  // a press or a release fed since the journal last went
  const Game* game_ = nullptr;
  uint32_t key_ = 0, shot_ = 0;
  bool turn_ = false, waiting_for_guest_ = false, stood_still_ = false, guest_present_ = false;
  bool held_[2] = {false, false};
  int watchers_ = 0;
  std::deque<TimedEvent> queue_;
  uint32_t next_due_ = 0;
  int empty_polls_ = 0;  // on the guest's turn, polls in a row that found nothing
  int quiet_polls_ = 0;  // polls since the game was last given input or waited for a time
  std::chrono::steady_clock::time_point quiet_flushed_{};
  static constexpr Ms kQuietFlush{1000};
  // Pumps to go before the guest's next event, after a press or a release.
  static constexpr int kSettlePumps = 4;
  int settle_ = 0;
  // When the guest's last event went to the game; at first, long enough ago
  // that no first event waits.
  uint32_t fed_at_ = inner_.clock() - 60'000;
  std::map<uint32_t, uint64_t> mine_, guests_;
};

// The guest's input on its way to the host. What it makes while its link
// is down waits here (bounded: a person's hand for a while) and goes, in
// order, once the link is back.
class GuestInput {
 public:
  explicit GuestInput(Room& room) : room_(room) {}
  void send(const std::vector<TimedEvent>& events) {
    const std::string bytes = encode_input(events);
    if (kept_.size() >= kMaxKept) kept_.pop_front();  // the oldest moves matter least
    kept_.push_back(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    send_kept();
  }
  // Also on a new link: what waited goes now.
  void send_kept() {
    while (!kept_.empty() && !room_.link->closed() && room_.link->send(kept_.front())) kept_.pop_front();
  }

 private:
  static constexpr size_t kMaxKept = 256;  // as many as the relay keeps for a host away
  Room& room_;
  std::deque<std::string> kept_;
};

// The guest's and a watcher's copy: the game run from the stream, hashed
// at each shot's start against the host's.
class CopyBackend final : public Backend {
 public:
  CopyBackend(Backend& replay, JournalStream& stream, Room& room, NetOptions& options, GuestInput* input)
      : replay_(replay), stream_(stream), room_(room), input_(input), options_(options), guest_(input != nullptr) {}
  // Taken over: at the end of the old host's journal, `make_live(shot, key)`
  // builds the live game's answers, which this copy gives from then on.
  void on_take_over(std::function<bool()> ran_out, std::function<Backend*(uint32_t shot, uint32_t key)> make_live) {
    ran_out_ = std::move(ran_out);
    make_live_ = std::move(make_live);
  }
  bool live() const { return live_ != nullptr; }
  // Whether the game goes on live from here: the old journal has run out
  // in a room this copy took over (the switch is made then, once).
  bool switched() {
    if (!live_ && make_live_ && stream_.taken_over() && ran_out_()) live_ = make_live_(shot_, key_);
    return live_ != nullptr;
  }
  void set_game(Game* g, std::function<void()> keep_window) {
    game_ = g;
    // The host's hash may come while the stream waits for the host's next
    // bytes (it stopped out of step, say): checked there too.
    stream_.while_waiting = [this, keep_window] {
      if (keep_window) keep_window();
      check();
    };
  }
  ~CopyBackend() override { stream_.while_waiting = nullptr; }
  // Back on a new link: the guest's hashes again, as some may have been lost
  // with the old one (the host keeps one of each).
  void resend_hashes() {
    if (!guest_) return;
    for (const auto& [shot, hash] : mine_) room_.link->send(relay::hash_message(shot, hash));
  }

  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    if (live_) return live_->pump(events, screen);
    if (game_) {
      if (const uint32_t key = shot_key(*game_); key != key_) {
        key_ = key;
        if (key) {
          ++shot_;
          // A planted fault: the game's state changed as a bad copy would.
          if (static_cast<int>(shot_) == options_.plant_desync_at) game_->SideScore(1) = game_->SideScore(1) + 7;
          mine_[shot_] = hash_game(*game_, screen);
          if (guest_) room_.link->send(relay::hash_message(shot_, mine_[shot_]));
          if (guest_ && guests_turn(*game_) && next_turn_ < options_.guest_turns.size()) {
            if (static_cast<int>(++next_turn_) == options_.drop_link_at_turn) drop_link();
            send_turn(options_.guest_turns[next_turn_ - 1]);
          }
        }
      }
    }
    check();
    const size_t before = events.size();
    replay_.pump(events, screen);
    if (switched()) {
      events.resize(before);  // the end of the old journal is not the game's end
      live_->pump(events, screen);
    }
  }
  uint32_t clock() override {
    if (live_) return live_->clock();
    const uint32_t reading = replay_.clock();
    return switched() ? live_->clock() : reading;
  }
  TimeOfDay time_of_day() override {
    if (live_) return live_->time_of_day();
    const TimeOfDay t = replay_.time_of_day();
    return switched() ? live_->time_of_day() : t;
  }
  void idle(uint32_t remaining_ms) override { live_ ? live_->idle(remaining_ms) : replay_.idle(remaining_ms); }
  bool idle_poll() override { return live_ ? live_->idle_poll() : replay_.idle_poll(); }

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
    for (size_t at = 0; at < turn.size(); at += kMaxEventsPerMessage)
      input_->send(std::vector<TimedEvent>(turn.begin() + static_cast<long>(at),
                                           turn.begin() + static_cast<long>(std::min(turn.size(), at + kMaxEventsPerMessage))));
  }
  // The test's lost link: the guest's move is made while it is down.
  void drop_link() {
    room_.link->drop();
    const auto end = std::chrono::steady_clock::now() + options_.patience;
    while (!room_.link->closed() && std::chrono::steady_clock::now() < end) RelayLink::pause(Ms(5));
  }

  Backend& replay_;
  JournalStream& stream_;
  Room& room_;
  GuestInput* input_;
  std::function<bool()> ran_out_;
  std::function<Backend*(uint32_t, uint32_t)> make_live_;
  Backend* live_ = nullptr;
  NetOptions& options_;
  bool guest_;
  Game* game_ = nullptr;
  uint32_t key_ = 0, shot_ = 0, checked_ = 0;
  size_t next_turn_ = 0;
  std::map<uint32_t, uint64_t> mine_;
};

// The game's clock goes on from the old host's last reading when a copy
// takes the game over: this machine's clock, moved by the difference.
class ShiftedClock final : public Backend {
 public:
  ShiftedClock(Backend& inner, uint32_t last_reading) : inner_(inner), shift_(last_reading - inner.clock()) {}
  void pump(std::vector<InputEvent>& events, const Screen& screen) override { inner_.pump(events, screen); }
  uint32_t clock() override { return inner_.clock() + shift_; }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void idle(uint32_t remaining_ms) override { inner_.idle(remaining_ms); }
  bool idle_poll() override { return inner_.idle_poll(); }

 private:
  Backend& inner_;
  uint32_t shift_;
};

// The copy's sound: the device's answers come from the old journal until
// the game goes on live, then from this machine's device, recorded in the
// journal that goes on (`live`, set when the switch is made). A question
// the old journal has no answer for is where the switch falls.
class CopySound final : public SoundOut {
 public:
  CopySound(SoundOut& copy, CopyBackend& backend, SoundOut*& live) : copy_(copy), backend_(backend), live_(live) {}
  int device_count() override {
    if (!backend_.live()) {
      const int n = copy_.device_count();
      if (!backend_.switched()) return n;
    }
    return live_->device_count();
  }
  bool open_default() override {
    if (!backend_.live()) {
      const bool ok = copy_.open_default();
      if (!backend_.switched()) return ok;
    }
    return live_->open_default();
  }
  void send_short(uint32_t message) override { out().send_short(message); }
  void close() override { out().close(); }
  void beep() override { out().beep(); }

 private:
  SoundOut& out() { return backend_.live() ? *live_ : copy_; }

  SoundOut& copy_;
  CopyBackend& backend_;
  SoundOut*& live_;
};

// The guest's window: its pointer goes to the host, each event with the
// time since the one before, so that the host feeds them at the guest's
// pace. Moves are gathered for up to kGatherMs into one message (each is a
// send to the relay and one from it); a press or a release goes at once
// with what came before it, as the feel of a click is in its time. The
// window's other input stays the showing's own.
class TapBackend final : public Backend {
 public:
  static constexpr uint32_t kGatherMs = 40;

  TapBackend(Backend& inner, GuestInput& out) : inner_(inner), out_(out), last_(inner.clock()) {}
  void pump(std::vector<InputEvent>& events, const Screen& screen) override {
    const size_t before = events.size();
    inner_.pump(events, screen);
    const uint32_t now = inner_.clock();
    bool click = false, first = true;
    for (size_t i = before; i < events.size(); ++i) {
      const InputEvent& e = events[i];
      if (e.kind != InputEvent::Move && e.kind != InputEvent::ButtonDown && e.kind != InputEvent::ButtonUp) continue;
      if (pending_.empty()) gathered_at_ = now;
      TimedEvent t;
      t.event = e;
      // The events of one pump came together: only the first waits.
      if (first) t.delay_ms = std::min<uint32_t>(now - last_, 60'000);
      first = false;
      last_ = now;
      click = click || e.kind != InputEvent::Move;
      pending_.push_back(t);
      if (pending_.size() == kMaxEventsPerMessage) send();
    }
    if (events.size() > before) quiet_polls_ = 0;
    if (click || (!pending_.empty() && now - gathered_at_ >= kGatherMs)) send();
  }
  uint32_t clock() override { return inner_.clock(); }
  TimeOfDay time_of_day() override { return inner_.time_of_day(); }
  void idle(uint32_t remaining_ms) override {
    if (remaining_ms >= kGatherMs) send();
    inner_.idle(remaining_ms);
  }
  bool idle_poll() override {
    // The window's poll is about to sleep until input comes.
    if (++quiet_polls_ >= kEmptyPollsBeforeSleep) send();
    return inner_.idle_poll();
  }

 private:
  void send() {
    if (pending_.empty()) return;
    out_.send(pending_);
    pending_.clear();
  }

  Backend& inner_;
  GuestInput& out_;
  uint32_t last_, gathered_at_ = 0;
  std::vector<TimedEvent> pending_;
  int quiet_polls_ = 0;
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
  room.seat = relay::Seat::host;
  room.token = welcome.token;
  room.address = options.relay;
  if (options.on_room) options.on_room(welcome.code);
  return 0;
}

int enter_room(NetOptions& options, const std::string& code, bool watch, const char* who, Room& room) {
  if (!relay::valid_code(code))
    return say(who, "'" + code.substr(0, 16) + "' is no room code (" + std::to_string(relay::kCodeLength) + " letters and digits)"), 2;
  room.link = std::make_unique<RelayLink>(room_address(options.relay, code));
  room.watch = watch;
  std::string error, message;
  if (!room.link->open(options.patience, error)) return say(who, error), 1;
  room.link->send(relay::join_message(watch ? relay::Seat::watcher : relay::Seat::guest, code, nullptr));
  relay::ServerMessage welcome;
  if (!welcomed(*room.link, options.patience, welcome, message, error)) return say(who, error), 1;
  room.code = code;
  room.seat = welcome.seat;
  room.token = welcome.token;
  room.address = options.relay;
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
  journal::Header header;
  header.program = kProgramVersion;
  header.wall_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<Ms>(std::chrono::system_clock::now().time_since_epoch()).count());
  header.clock_origin = window.backend().clock();
  std::unique_ptr<journal::Writer> writer;
  // Before the writer, so that the writer's last words still find it.
  HostBackend host(window.backend(), room, options, who, [&] {
    if (writer) writer->flush();
  });
  try {
    writer = std::make_unique<journal::Writer>(options.journal_path.empty() ? "/dev/null" : options.journal_path, header);
  } catch (const std::exception& e) {
    return say(who, e.what()), 1;
  }
  host.out_journal(journal::header_bytes(header));
  writer->set_flush_ms(kNetFlushMs);
  writer->tee([&](const std::string& bytes) { host.out_journal(bytes); });
  journal::RecordingBackend recording(host, *writer, !options.virtual_clock);
  // A virtual clock's waits take no time: its copies are headless, and keep no pace.
  if (!options.virtual_clock) recording.flush_before_waits();
  journal::RecordingSound sound(window.sound(), *writer);
  Layer layer(recording, sound);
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
    // Closed by its player: it ends now, without waiting for a lost link.
    if (host.closed()) host.give_up();
    host.finish(options.patience);
    drain(*room.link, options.patience);
    host.final_check(options.patience);
  } catch (const Stop& stop) {
    say(who, stop.line);
    writer->flush();
    status = stop.status;
  }
  writer->close();
  host.finish(options.patience);
  drain(*room.link, options.patience);
  if (options.on_end) options.on_end(game, layer.screen);
  return status;
}

int join_game(Layer& window, NetOptions& options, Room& room, const char* who) {
  const bool watch = room.watch;

  JournalStream stream(room.link, options.patience);
  int status = 0;
  auto keep = [&] {
    if (options.journal_path.empty()) return;
    std::ofstream out(options.journal_path, std::ios::binary);
    out.write(stream.bytes().data(), static_cast<std::streamsize>(stream.bytes().size()));
    if (!out) say(who, "cannot write the journal " + options.journal_path);
  };
  // While the copy waits for the stream, a window goes on answering: its
  // pictures go out, and closing it, Esc or Ctrl+C end the copy at once.
  const Screen* shown = &window.screen;
  bool viewer_left = false;
  std::vector<InputEvent> viewer;
  Backend* viewer_window = options.virtual_clock ? nullptr : &window.backend();
  auto keep_window = [&] {
    if (!viewer_window) return;
    viewer.clear();
    viewer_window->pump(viewer, *shown);
    for (const InputEvent& e : viewer) {
      if (e.kind == InputEvent::Close) viewer_left = true;
      if (e.kind == InputEvent::Keys)
        for (const char c : e.entries)
          if (c == 27 || c == static_cast<char>(key::kBreak)) viewer_left = true;
    }
    if (viewer_left) throw WindowClosed();
  };
  stream.while_waiting = keep_window;
  std::function<void()> after_rejoin;
  bool host_gone_told = false;
  stream.on_lost = [&](const std::string& why) {
    tell_status(options, who, "lost the relay (" + why + "); coming back", "connection lost, coming back");
    Rejoined r = rejoin(SeatKey(room), stream.bytes().size(), options, [&](Ms wait) {
      const auto end = std::chrono::steady_clock::now() + wait;
      while (std::chrono::steady_clock::now() < end) {
        keep_window();
        RelayLink::pause(Ms(10));
      }
      return true;
    });
    if (!r.link) {
      tell_status(options, who, "lost the relay for good: could not come back to the room (" + r.error + ")", "connection lost");
      return false;
    }
    room.link = std::move(r.link);
    tell_status(options, who, "back in the room", "");
    host_gone_told = false;
    if (after_rejoin) after_rejoin();
    return true;
  };
  stream.on_host = [&](bool here) {
    // The host's seat filled by this copy's own take over: told as such.
    if (stream.taken_over()) return;
    if (!here && !host_gone_told) {
      host_gone_told = true;
      tell_status(options, who, "the host lost its link; the game waits for it", "waiting for the host");
    } else if (here && host_gone_told) {
      host_gone_told = false;
      tell_status(options, who, "the host is back", "");
    }
  };
  try {
    const journal::Journal journal = stream.journal(kProgramVersion);
    // Headless, the copy runs as fast as the stream comes (a late joiner
    // catches up at once); in a window too, and then at the recorded pace
    // a little behind the host.
    GuestInput input(room);
    std::unique_ptr<TapBackend> tap;
    std::unique_ptr<journal::ReplayBackend> replay;
    std::unique_ptr<journal::PlaybackBackend> playback;
    std::unique_ptr<SoundOut> sound;
    // The stream outlives the showing that follows it.
    struct Unhook {
      JournalStream& stream;
      ~Unhook() {
        stream.on_live_edge = nullptr;
        stream.on_read = nullptr;
      }
    } unhook{stream};
    Backend* source = nullptr;
    journal::Cursor* cursor = nullptr;
    if (options.virtual_clock) {
      replay = std::make_unique<journal::ReplayBackend>(journal);
      sound = std::make_unique<journal::ReplaySound>(*replay);
      source = replay.get();
      cursor = &replay->cursor();
    } else {
      if (!watch) tap = std::make_unique<TapBackend>(window.backend(), input);
      if (tap) viewer_window = tap.get();
      playback = std::make_unique<journal::PlaybackBackend>(journal, tap ? static_cast<Backend&>(*tap) : window.backend());
      // What has come is the game so far: run through it at once, then keep
      // a little behind the host.
      playback->follow_live(options.live_buffer);
      stream.on_live_edge = [p = playback.get()] { p->at_live_edge(); };
      stream.on_read = [p = playback.get()](std::chrono::steady_clock::time_point at) { p->arrived(at); };
      sound = std::make_unique<journal::PlaybackSound>(*playback, window.sound());
      source = playback.get();
      cursor = &playback->cursor();
    }
    // Taking over: the live game's answers, recorded as the room's journal
    // goes on (kept here, since they outlive the copy's layer).
    std::unique_ptr<ShiftedClock> shifted;
    std::unique_ptr<HostBackend> new_host;
    std::unique_ptr<journal::Writer> writer;
    std::unique_ptr<journal::RecordingBackend> recording;
    std::unique_ptr<journal::RecordingSound> recording_sound;
    SoundOut* live_sound = nullptr;
    const Game* game_seen = nullptr;
    CopyBackend copy(*source, stream, room, options, watch ? nullptr : &input);
    copy.on_take_over([&] { return cursor->ran_out(); }, [&](uint32_t shot, uint32_t key) -> Backend* {
      try {
        writer = std::make_unique<journal::Writer>(options.journal_path.empty() ? "/dev/null" : options.journal_path,
                                                   stream.bytes(), cursor->last_reading());
      } catch (const std::exception& e) {
        throw Stop{e.what(), 1};
      }
      shifted = std::make_unique<ShiftedClock>(window.backend(), cursor->last_reading());
      new_host = std::make_unique<HostBackend>(*shifted, room, options, who, [&] { writer->flush(); });
      new_host->continue_from(stream.bytes(), stream.held_hashes(), shot, key);
      new_host->set_game(game_seen);
      writer->set_flush_ms(kNetFlushMs);
      writer->tee([&](const std::string& bytes) { new_host->out_journal(bytes); });
      recording = std::make_unique<journal::RecordingBackend>(*new_host, *writer, !options.virtual_clock);
      if (!options.virtual_clock) recording->flush_before_waits();
      recording_sound = std::make_unique<journal::RecordingSound>(window.sound(), *writer);
      live_sound = recording_sound.get();
      room.seat = relay::Seat::host;
      tell_status(options, who, "the host is gone for good: this copy took the game over and goes on as its host", "took the game over: both sides play here");
      return recording.get();
    });
    CopySound copy_sound(*sound, copy, live_sound);
    Layer layer(copy, copy_sound);
    Game game(layer);
    game_seen = &game;
    shown = &layer.screen;
    // The guest, at the end of a journal whose host has gone: asks for the
    // host's seat once it has been empty long enough, and again when told
    // not yet.
    auto ask_to_take_over = [&] {
      if (watch || options.take_over_after.count() < 0 || stream.taken_over() ||
          stream.host_gone_for() < std::max(options.take_over_after, Ms(1)))
        return;
      const auto now = std::chrono::steady_clock::now();
      if (now < stream.ask_again_at) return;
      stream.ask_again_at = now + Ms(1000);
      room.link->send(relay::take_over_message(stream.bytes().size()));
    };
    copy.set_game(&game, [&] {
      keep_window();
      ask_to_take_over();
    });
    after_rejoin = [&] {
      copy.resend_hashes();
      input.send_kept();
    };
    if (options.on_start) options.on_start(game, layer.screen);
    try {
      try {
        status = run_program_in(game);
      } catch (const ProgramEnd&) {
        status = 0;
      }
      after_rejoin = nullptr;
      if (copy.live()) {
        // The game went on here: its journal ends as a host's does.
        writer->end(status);
        new_host->finish(options.patience);
        drain(*room.link, options.patience);
        writer->close();
        if (options.on_end) options.on_end(game, layer.screen);
        return status;
      }
      if (viewer_left || (playback && playback->ended_by_viewer())) {
        keep();
        return 0;
      }
      if (!cursor->failure().empty()) throw Stop{"the host's journal does not read: " + cursor->failure(), 2};
      // Told already, in one line: the game cannot go on here.
      if (stream.lost() && cursor->ran_out()) throw Stop{"", 1};
      cursor->finish(status);
      copy.check(true);
      if (cursor->ran_out()) say(who, "the host's journal stopped" + (stream.end_reason().empty() ? "" : " (" + stream.end_reason() + ")") + ": the game ends here");
    } catch (const Stop& stop) {
      if (!stop.line.empty()) say(who, stop.line);
      status = stop.status;
    } catch (const journal::JournalMismatch& e) {
      say(who, "this copy left the host's game: " + std::string(e.what()) + "; stopped");
      options.desynced = true;
      status = 4;
    }
    after_rejoin = nullptr;
    if (options.on_end) options.on_end(game, layer.screen);
  } catch (const ProgramEnd&) {
    // The window closed while the copy waited for the host's first bytes.
    status = 0;
  } catch (const journal::JournalError& e) {
    // Cut short by a link lost for good: that is told already.
    if (!stream.lost()) say(who, std::string("the host's journal does not read: ") + e.what());
    status = stream.lost() ? 1 : 2;
  } catch (const NetError& e) {
    say(who, e.what());
    status = 1;
  }
  stream.while_waiting = nullptr;
  stream.on_lost = nullptr;
  stream.on_host = nullptr;
  keep();
  return status;
}

}  // namespace topiary::net
