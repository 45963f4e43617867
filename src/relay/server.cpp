#include "relay/server.h"

#include <ev.h>
#include <libwebsockets.h>
#include <sys/random.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "relay/protocol.h"
#include "relay/site.h"

namespace topiary::relay {

namespace {

using Clock = std::chrono::steady_clock;

// A connection's own messages besides the room's journal (input, hashes,
// members, the closing word): few and small, so a long queue is a peer
// that does not read.
constexpr size_t kMaxDirect = 256;
constexpr size_t kMaxDirectBytes = 1u << 20;
// Addresses whose tries are remembered; past this the ones with a full
// allowance again are forgotten.
constexpr size_t kMaxAddresses = 1u << 16;

std::atomic<bool> stop_requested{false};
lws_context* running_context = nullptr;
// The event loop when the library runs on libev (see run_relay), else null.
struct ev_loop* running_loop = nullptr;

void on_stop_signal(int) {
  stop_requested = true;
  if (running_context) lws_cancel_service(running_context);
}

double seconds_since(Clock::time_point t, Clock::time_point now) {
  return std::chrono::duration<double>(now - t).count();
}

struct Bucket {
  double tokens;
  Clock::time_point at;
  // Takes one try if there is one; refills at `rate` a second up to `burst`.
  bool take(double rate, double burst, Clock::time_point now) {
    tokens = std::min(burst, tokens + seconds_since(at, now) * rate);
    at = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
  }
};

// A message with room before it for the library's framing.
struct Framed {
  explicit Framed(const std::string& message) : bytes(LWS_PRE, '\0') { bytes += message; }
  std::string bytes;
  size_t size() const { return bytes.size() - LWS_PRE; }
};

struct Room;

struct Conn {
  lws* wsi = nullptr;
  std::string address;
  Clock::time_point opened;
  Room* room = nullptr;
  Seat seat = Seat::watcher;
  std::string rx;  // a message arriving in fragments
  bool rx_dropping = false;
  size_t log_at = 0;  // the next entry of the room's journal to send
  std::deque<Framed> direct;
  size_t direct_bytes = 0;
  Bucket messages;
  Clock::time_point last_progress;  // last time it took a message, or had none waiting
  bool closing = false, bye_sent = false;
  bool said_goodbye = false;  // closed the WebSocket itself: not a lost link
};

struct Room {
  std::string code;
  Token host_token{}, guest_token{};
  bool guest_given = false;
  Conn* host = nullptr;
  Conn* guest = nullptr;
  std::set<Conn*> watchers;
  std::vector<std::shared_ptr<const Framed>> log;
  // The journal's bytes before each entry of the log: a member that comes
  // back holding some of it goes on from there.
  std::vector<uint64_t> log_offsets;
  uint64_t journal_bytes = 0;
  uint32_t host_hashes = 0;
  size_t log_bytes = 0;
  // The guest's messages while the host's seat is empty, for its return
  // (a dropped link comes back within seconds); bounded like a member's own.
  std::deque<std::string> for_host;
  size_t for_host_bytes = 0;
  Clock::time_point last_traffic;
  // When a member's link was last lost: an empty room waits a while after
  // it for that member to come back.
  int away = 0;  // members whose link was lost and who are not back yet
  Clock::time_point host_left;  // when the host's seat last emptied
  Clock::time_point last_lost;
  bool empty() const { return !host && !guest && watchers.empty(); }
};

// The host wrote the journal: it is never sent it back.
bool log_waiting(const Conn& conn) {
  return conn.room && conn.seat != Seat::host && conn.log_at < conn.room->log.size();
}

class Relay {
 public:
  explicit Relay(const Options& options) : options_(options) {}

  int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
  void housekeeping();
  lws_sorted_usec_list_t sul{};
  lws_context* context = nullptr;

 private:
  void receive(Conn& conn, const uint8_t* data, size_t size);
  void handle(Conn& conn, const ClientMessage& message);
  void join(Conn& conn, const ClientMessage& message);
  void create(Conn& conn);
  void take_over(Conn& conn, const ClientMessage& message);
  bool writable(Conn& conn);  // false: close now
  size_t merge_waiting(const Conn& conn, Framed*& framed);
  void send(Conn& conn, const std::string& message);
  void drop(Conn& conn, Reason reason, const std::string& detail = {});
  // `lost`: the link went without a goodbye, and its owner may come back.
  void leave(Conn& conn, bool lost = false);
  void end_room(Room& room, Reason reason);
  void append(Room& room, const std::string& message);
  void to_host(Room& room, const std::string& message);
  void tell_members(Room& room);
  void wake(Room& room);
  std::string new_code();
  void log(const std::string& line) { std::fprintf(stderr, "topiary-relay: %s\n", line.c_str()); }

  Options options_;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  Framed merged_{std::string()};  // the message being written, when pieces are joined
  std::unordered_map<std::string, Bucket> tries_;
  std::unordered_map<std::string, int> per_address_;
  std::set<Conn*> conns_;
};

Relay* the_relay = nullptr;

void random_bytes(uint8_t* to, size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(to, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("no random bytes: ") + std::strerror(errno));
    }
    to += got;
    n -= static_cast<size_t>(got);
  }
}

std::string Relay::new_code() {
  // Uniform over the alphabet: bytes past the largest multiple are drawn again.
  const size_t n = kCodeAlphabet.size();
  const unsigned limit = 256 - 256 % n;
  for (;;) {
    std::string code;
    while (code.size() < kCodeLength) {
      uint8_t b[16];
      random_bytes(b, sizeof b);
      for (const uint8_t v : b)
        if (v < limit && code.size() < kCodeLength) code += kCodeAlphabet[v % n];
    }
    // A shard's codes are the 1/shards of all whose hash lands on it.
    if (!rooms_.count(code) && shard_of(code, options_.shards) == options_.shard) return code;
  }
}

// The client a trusted proxy names: the last address of X-Forwarded-For
// (the one the proxy added), if it has the form of one; else empty.
std::string forwarded_for(lws* wsi) {
  const int n = lws_hdr_total_length(wsi, WSI_TOKEN_X_FORWARDED_FOR);
  if (n <= 0 || n > 1024) return {};
  std::string value(static_cast<size_t>(n) + 1, '\0');
  if (lws_hdr_copy(wsi, value.data(), n + 1, WSI_TOKEN_X_FORWARDED_FOR) < 0) return {};
  value.resize(std::strlen(value.c_str()));
  std::string last = value.substr(value.rfind(',') == std::string::npos ? 0 : value.rfind(',') + 1);
  while (!last.empty() && last.front() == ' ') last.erase(0, 1);
  while (!last.empty() && last.back() == ' ') last.pop_back();
  if (last.empty() || last.size() > 45) return {};
  for (const char c : last)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':') return {};
  return last;
}

void Relay::send(Conn& conn, const std::string& message) {
  if (conn.closing) return;
  if (conn.direct.size() >= kMaxDirect || conn.direct_bytes + message.size() > kMaxDirectBytes) {
    drop(conn, Reason::too_slow);
    return;
  }
  if (conn.direct.empty() && (!conn.room || conn.log_at >= conn.room->log.size())) conn.last_progress = Clock::now();
  conn.direct.emplace_back(message);
  conn.direct_bytes += message.size();
  lws_callback_on_writable(conn.wsi);
}

void Relay::drop(Conn& conn, Reason reason, const std::string& detail) {
  if (conn.closing) return;
  log("dropped " + conn.address + ": " + reason_text(reason) + (detail.empty() ? "" : " (" + detail + ")"));
  leave(conn, reason == Reason::too_slow);
  conn.direct.clear();
  conn.direct_bytes = 0;
  conn.direct.emplace_back(bye_message(reason, reason_text(reason)));
  conn.closing = true;
  // A peer that does not read never takes the closing word: it goes anyway.
  lws_set_timeout(conn.wsi, PENDING_TIMEOUT_USER_OK, 3);
  lws_callback_on_writable(conn.wsi);
}

void Relay::leave(Conn& conn, bool lost) {
  Room* room = conn.room;
  if (!room) return;
  conn.room = nullptr;
  const auto now = Clock::now();
  if (room->host == &conn) {
    room->host = nullptr;
    room->host_left = now;
  }
  if (room->guest == &conn) room->guest = nullptr;
  room->watchers.erase(&conn);
  if (lost) {
    ++room->away;
    room->last_lost = now;
    log("lost the link of " + conn.address + " in room " + room->code + "; the room waits " +
        std::to_string(options_.linger_seconds) + " s for it");
  }
  if (room->empty()) {
    if (room->away > 0 && seconds_since(room->last_lost, now) < options_.linger_seconds) return;
    log("room " + room->code + " ended: its last member left");
    rooms_.erase(room->code);
  } else {
    tell_members(*room);
  }
}

void Relay::end_room(Room& room, Reason reason) {
  log("room " + room.code + " ended: " + reason_text(reason));
  std::vector<Conn*> members(room.watchers.begin(), room.watchers.end());
  if (room.host) members.push_back(room.host);
  if (room.guest) members.push_back(room.guest);
  const std::string code = room.code;
  for (Conn* m : members) {
    m->room = nullptr;
    drop(*m, reason);
  }
  rooms_.erase(code);
}

void Relay::tell_members(Room& room) {
  const std::string message = members_message(room.host != nullptr, room.guest != nullptr,
                                              static_cast<uint16_t>(std::min<size_t>(room.watchers.size(), 65535)));
  std::vector<Conn*> members(room.watchers.begin(), room.watchers.end());
  if (room.host) members.push_back(room.host);
  if (room.guest) members.push_back(room.guest);
  for (Conn* m : members) send(*m, message);
}

void Relay::wake(Room& room) {
  if (room.guest) lws_callback_on_writable(room.guest->wsi);
  for (Conn* w : room.watchers) lws_callback_on_writable(w->wsi);
}

void Relay::append(Room& room, const std::string& message) {
  if (room.log_bytes + message.size() > options_.room_bytes) {
    end_room(room, Reason::room_too_large);
    return;
  }
  room.log_bytes += message.size();
  room.log_offsets.push_back(room.journal_bytes);
  if (static_cast<uint8_t>(message[0]) == kJournalOut) room.journal_bytes += message.size() - 1;
  else ++room.host_hashes;
  room.log.push_back(std::make_shared<const Framed>(message));
  wake(room);
}

void Relay::to_host(Room& room, const std::string& message) {
  if (room.host) return send(*room.host, message);
  if (room.for_host.size() >= kMaxDirect || room.for_host_bytes + message.size() > kMaxDirectBytes) return;
  room.for_host_bytes += message.size();
  room.for_host.push_back(message);
}

void Relay::create(Conn& conn) {
  if (rooms_.size() >= options_.max_rooms) return drop(conn, Reason::relay_full);
  auto room = std::make_unique<Room>();
  room->code = new_code();
  random_bytes(room->host_token.data(), kTokenLength);
  room->host = &conn;
  room->last_traffic = Clock::now();
  conn.room = room.get();
  conn.seat = Seat::host;
  send(conn, welcome_message(Seat::host, room->code, room->host_token));
  log("room " + room->code + " opened by " + conn.address);
  Room& r = *room;
  rooms_.emplace(r.code, std::move(room));
  tell_members(r);
}

void Relay::join(Conn& conn, const ClientMessage& message) {
  auto found = rooms_.find(message.code);
  if (found == rooms_.end()) return drop(conn, Reason::no_room);
  Room& room = *found->second;
  Token token{};
  auto matches = [&](const Token& t) {
    // The same time whatever the bytes: a token is not found a byte at a time.
    uint8_t diff = 0;
    for (size_t i = 0; i < kTokenLength; ++i) diff |= static_cast<uint8_t>(t[i] ^ message.token[i]);
    return diff == 0;
  };
  Conn** seat = nullptr;
  switch (message.seat) {
    case Seat::host:
      if (!matches(room.host_token)) return drop(conn, Reason::seat_taken);
      token = room.host_token;
      seat = &room.host;
      break;
    case Seat::guest:
      if (message.has_token ? !room.guest_given || !matches(room.guest_token) : room.guest_given)
        return drop(conn, Reason::seat_taken);
      if (!room.guest_given) {
        random_bytes(room.guest_token.data(), kTokenLength);
        room.guest_given = true;
      }
      token = room.guest_token;
      seat = &room.guest;
      break;
    case Seat::watcher:
      if (room.watchers.size() >= static_cast<size_t>(options_.watchers)) return drop(conn, Reason::room_full);
      break;
  }
  if (seat && *seat) {
    // The seat's owner is back while its old connection lingers: the new one
    // holds the seat.
    Conn* old = *seat;
    old->room = nullptr;
    *seat = nullptr;
    drop(*old, Reason::seat_taken, "its owner came back on another connection");
  }
  if (message.type == kRejoin && message.held > room.journal_bytes)
    return drop(conn, Reason::bad_message, "a rejoin holding more of the journal than the room has");
  conn.room = &room;
  conn.seat = message.seat;
  // Coming back with a token or to a place in the journal: one of those away.
  if ((message.type == kRejoin || message.has_token) && room.away > 0) --room.away;
  // The host has its own journal; everyone else gets it from the start, or
  // from where its copy stands.
  conn.log_at = message.seat == Seat::host ? room.log.size() : 0;
  std::string rest_of_piece;
  if (message.type == kRejoin) {
    const auto& at = room.log_offsets;
    conn.log_at = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), message.held) - at.begin());
    // The piece that holds the first byte missing: its tail, then the log.
    if (conn.log_at > 0) {
      const Framed& before = *room.log[conn.log_at - 1];
      const auto* bytes = reinterpret_cast<const uint8_t*>(before.bytes.data()) + LWS_PRE;
      const uint64_t start = at[conn.log_at - 1];
      if (bytes[0] == kJournalOut && start + before.size() - 1 > message.held) {
        const size_t skip = static_cast<size_t>(message.held - start);
        rest_of_piece = piece_message(kJournalOut, bytes + 1 + skip, before.size() - 1 - skip);
      }
    }
  }
  if (seat) *seat = &conn;
  else room.watchers.insert(&conn);
  room.last_traffic = Clock::now();
  log("room " + room.code + " joined by " + conn.address + " as " +
      (message.seat == Seat::host ? "host" : message.seat == Seat::guest ? "guest" : "watcher"));
  send(conn, welcome_message(message.seat, room.code, token));
  if (!rest_of_piece.empty()) send(conn, rest_of_piece);
  if (message.seat == Seat::host) {
    // What the room holds, so that the host sends the rest; then what the
    // guest sent meanwhile.
    send(conn, held_message(room.journal_bytes, room.host_hashes));
    for (const std::string& m : room.for_host) send(conn, m);
    room.for_host.clear();
    room.for_host_bytes = 0;
  }
  tell_members(room);
  lws_callback_on_writable(conn.wsi);
}

// The guest takes the seat of a host gone for good: only the guest, only
// once the host's seat has been empty `--takeover-seconds`, and only with
// the whole journal in its copy (it goes on from the end). The host's
// seat then answers to the guest's token alone; the guest's seat closes.
void Relay::take_over(Conn& conn, const ClientMessage& message) {
  Room& room = *conn.room;
  if (conn.seat != Seat::guest) return drop(conn, Reason::bad_message, "a take-over from a member not the guest");
  if (message.held > room.journal_bytes) return drop(conn, Reason::bad_message, "a take-over holding more than the room has");
  const double gone = room.host ? 0 : seconds_since(room.host_left, Clock::now());
  if (room.host || message.held < room.journal_bytes || gone < options_.takeover_seconds) {
    const double wait = room.host || message.held < room.journal_bytes ? 1 : options_.takeover_seconds - gone;
    return send(conn, not_yet_message(static_cast<uint32_t>(std::max(1.0, std::ceil(wait)))));
  }
  room.host_token = room.guest_token;
  random_bytes(room.guest_token.data(), kTokenLength);
  room.guest = nullptr;
  room.host = &conn;
  conn.seat = Seat::host;
  conn.log_at = room.log.size();
  // What the guest sent for the host that left is its own.
  room.for_host.clear();
  room.for_host_bytes = 0;
  log("room " + room.code + ": the guest took over the host's seat");
  send(conn, welcome_message(Seat::host, room.code, room.host_token));
  send(conn, held_message(room.journal_bytes, room.host_hashes));
  tell_members(room);
}

void Relay::handle(Conn& conn, const ClientMessage& message) {
  const auto now = Clock::now();
  if (message.type == kCreate || message.type == kJoin || message.type == kRejoin) {
    if (conn.room) return drop(conn, Reason::bad_message, "already in a room");
    auto [it, fresh] = tries_.try_emplace(conn.address, Bucket{double(options_.join_burst), now});
    if (!it->second.take(options_.joins_per_second, options_.join_burst, now)) return drop(conn, Reason::too_many_tries);
    if (message.type == kCreate) create(conn);
    else join(conn, message);
    return;
  }
  Room* room = conn.room;
  if (!room) return drop(conn, Reason::bad_message, "not in a room");
  room->last_traffic = now;
  switch (message.type) {
    case kJournal:
      if (conn.seat != Seat::host) return drop(conn, Reason::bad_message, "a journal from a member not the host");
      append(*room, piece_message(kJournalOut, message.bytes, message.size));
      break;
    case kInput:
      if (conn.seat != Seat::guest) return drop(conn, Reason::bad_message, "input from a member not the guest");
      to_host(*room, piece_message(kInputOut, message.bytes, message.size));
      break;
    case kTakeOver:
      take_over(conn, message);
      break;
    case kHash:
      // The host's hashes go with its journal, for everyone to check at the
      // same place; the guest's to the host. A watcher checks for itself.
      if (conn.seat == Seat::host) append(*room, hash_out_message(Seat::host, message.shot, message.hash));
      else if (conn.seat == Seat::guest) to_host(*room, hash_out_message(Seat::guest, message.shot, message.hash));
      break;
    default:
      break;
  }
}

void Relay::receive(Conn& conn, const uint8_t* data, size_t size) {
  if (conn.closing) return;
  const bool final_part = lws_is_final_fragment(conn.wsi) && lws_remaining_packet_payload(conn.wsi) == 0;
  if (!lws_frame_is_binary(conn.wsi)) return drop(conn, Reason::bad_message, "a text frame");
  if (conn.rx.size() + size > kMaxMessage) return drop(conn, Reason::bad_message, "a message larger than " + std::to_string(kMaxMessage) + " bytes");
  conn.rx.append(reinterpret_cast<const char*>(data), size);
  if (!final_part) return;
  const std::string bytes = std::move(conn.rx);
  conn.rx.clear();
  const auto now = Clock::now();
  if (!conn.messages.take(options_.messages_per_second, 2.0 * options_.messages_per_second, now))
    return drop(conn, Reason::flood);
  ClientMessage message;
  const std::string bad = parse_client(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), message);
  if (!bad.empty()) return drop(conn, Reason::bad_message, bad);
  handle(conn, message);
}

// A member behind by several journal pieces gets them as one message: the
// pieces are the journal's bytes in order, so they join up, and each
// message sent costs a write (most of the relay's time) whatever its size.
// Only what already waits is joined; a hash ends the run, as it must come
// where the host sent it. `framed` is the first waiting entry; it becomes
// the joined message (in a buffer of the relay's, which the library copies
// from when the socket takes less). Returns how many entries it holds.
size_t Relay::merge_waiting(const Conn& conn, Framed*& framed) {
  const auto& log = conn.room->log;
  auto journal = [](const Framed& f) { return static_cast<uint8_t>(f.bytes[LWS_PRE]) == kJournalOut; };
  if (!journal(*framed)) return 1;
  size_t n = 1, size = framed->size();
  while (conn.log_at + n < log.size() && journal(*log[conn.log_at + n]) && size + log[conn.log_at + n]->size() - 1 <= kMaxMessage) {
    size += log[conn.log_at + n]->size() - 1;
    ++n;
  }
  if (n == 1) return 1;
  merged_.bytes.resize(LWS_PRE);
  merged_.bytes.reserve(LWS_PRE + size);
  merged_.bytes.append(framed->bytes, LWS_PRE);
  for (size_t k = 1; k < n; ++k) merged_.bytes.append(log[conn.log_at + k]->bytes, LWS_PRE + 1);
  framed = &merged_;
  return n;
}

bool Relay::writable(Conn& conn) {
  if (conn.bye_sent) return false;
  // A few at a time, so that one busy member does not hold up the others.
  // The first may always go (the library keeps what the socket does not
  // take); asking whether the socket is full is a poll() of its own, which
  // for the usual one message a wake cost a tenth of the relay's time.
  for (int i = 0; i < 16 && (i == 0 || !lws_send_pipe_choked(conn.wsi)); ++i) {
    std::shared_ptr<const Framed> entry;
    Framed* framed = nullptr;
    size_t entries = 1;  // of the log, in this message
    if (!conn.direct.empty()) {
      framed = &conn.direct.front();
    } else if (log_waiting(conn)) {
      entry = conn.room->log[conn.log_at];
      framed = const_cast<Framed*>(entry.get());
      entries = merge_waiting(conn, framed);
    } else {
      break;
    }
    auto* start = reinterpret_cast<unsigned char*>(framed->bytes.data()) + LWS_PRE;
    if (lws_write(conn.wsi, start, framed->size(), LWS_WRITE_BINARY) < static_cast<int>(framed->size())) return false;
    conn.last_progress = Clock::now();
    if (entry) {
      conn.log_at += entries;
    } else {
      conn.direct_bytes -= conn.direct.front().size();
      conn.direct.pop_front();
      if (conn.closing && conn.direct.empty()) {
        conn.bye_sent = true;
        lws_callback_on_writable(conn.wsi);
        return true;
      }
    }
  }
  if (!conn.direct.empty() || log_waiting(conn)) lws_callback_on_writable(conn.wsi);
  return true;
}

void Relay::housekeeping() {
  const auto now = Clock::now();
  std::vector<std::string> idle;
  for (auto& [code, room] : rooms_)
    if (seconds_since(room->last_traffic, now) > options_.idle_seconds) idle.push_back(code);
  for (const std::string& code : idle) {
    auto it = rooms_.find(code);
    if (it != rooms_.end()) end_room(*it->second, Reason::idle);
  }
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    if (it->second->empty() && seconds_since(it->second->last_lost, now) >= options_.linger_seconds) {
      log("room " + it->first + " ended: no one came back to it");
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
  for (Conn* conn : std::vector<Conn*>(conns_.begin(), conns_.end())) {
    if (conn->closing) continue;
    const bool waiting = !conn->direct.empty() || log_waiting(*conn);
    if (!waiting) conn->last_progress = now;
    else if (seconds_since(conn->last_progress, now) > options_.stall_seconds) drop(*conn, Reason::too_slow);
    if (!conn->room && !conn->closing && seconds_since(conn->opened, now) > options_.unjoined_seconds)
      drop(*conn, Reason::bad_message, "no create or join in time");
  }
  if (tries_.size() > kMaxAddresses) {
    for (auto it = tries_.begin(); it != tries_.end();) {
      it->second.take(options_.joins_per_second, options_.join_burst, now);
      if (it->second.tokens >= options_.join_burst - 1) it = tries_.erase(it);
      else ++it;
    }
  }
}

int Relay::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto** slot = static_cast<Conn**>(user);
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED: {
      auto conn = std::make_unique<Conn>();
      conn->wsi = wsi;
      char name[128] = "";
      lws_get_peer_simple(wsi, name, sizeof name);
      conn->address = name;
      // An IPv4 peer on the library's dual-stack socket, as it is written.
      if (conn->address.rfind("::ffff:", 0) == 0 && conn->address.find('.') != std::string::npos)
        conn->address.erase(0, 7);
      if (options_.trusted_proxies.count(conn->address))
        if (std::string client = forwarded_for(wsi); !client.empty()) conn->address = client;
      conn->opened = conn->last_progress = Clock::now();
      conn->messages = {2.0 * options_.messages_per_second, conn->opened};
      if (++per_address_[conn->address] > options_.connections_per_address) {
        // Counted until it closes, like the others.
        log("refused " + conn->address + ": too many connections from it");
        *slot = conn.release();
        conns_.insert(*slot);
        lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
        return -1;
      }
      *slot = conn.release();
      conns_.insert(*slot);
      return 0;
    }
    case LWS_CALLBACK_RECEIVE:
      if (*slot) receive(**slot, static_cast<const uint8_t*>(in), len);
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
      if (*slot && !writable(**slot)) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      return 0;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
      if (*slot) (*slot)->said_goodbye = true;
      return 0;
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_WSI_DESTROY:
      if (*slot) {
        Conn* conn = *slot;
        *slot = nullptr;
        leave(*conn, !conn->said_goodbye && !conn->closing);
        if (--per_address_[conn->address] <= 0) per_address_.erase(conn->address);
        conns_.erase(conn);
        delete conn;
      }
      return 0;
    default:
      return 0;
  }
}

const Site* serving_site = nullptr;

int relay_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  // A stop signal wakes the loop so: libev's loop is left here, as it
  // runs until told (the poll loop checks the flag itself).
  if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED && stop_requested && running_loop) ev_break(running_loop, EVBREAK_ALL);
  if (reason == LWS_CALLBACK_FILTER_HTTP_CONNECTION) {
    // A plain HTTP request (a WebSocket's upgrade never comes here): a file
    // of the site, or refused before the library looks for one.
    const char* uri = static_cast<const char*>(in);
    const std::string_view path = uri ? std::string_view(uri, len ? len : strnlen(uri, 4096)) : std::string_view();
    const int status = serving_site ? serving_site->status_for(path) : HTTP_STATUS_NOT_FOUND;
    if (status == 0) return 0;
    lws_return_http_status(wsi, static_cast<unsigned>(status), nullptr);
    return -1;
  }
  // A file sent: the connection is ready for its next request (without
  // this the library answers it with the last file's length).
  if (reason == LWS_CALLBACK_HTTP_FILE_COMPLETION) return lws_http_transaction_completed(wsi) ? -1 : 0;
  if (!the_relay || !user) return 0;
  return the_relay->callback(wsi, reason, user, in, len);
}

void on_tick(lws_sorted_usec_list_t* sul) {
  the_relay->housekeeping();
  lws_sul_schedule(the_relay->context, 0, sul, on_tick, LWS_USEC_PER_SEC / 4);
}

void quiet_log(int level, const char* line) {
  if (level & LLL_ERR) std::fprintf(stderr, "topiary-relay: %s", line);
}

}  // namespace

unsigned shard_of(std::string_view code, unsigned shards) {
  if (shards <= 1) return 0;
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(code.data()), static_cast<uInt>(code.size()));
  return static_cast<unsigned>(crc % shards);
}

int run_relay(const Options& options) {
  Relay relay(options);
  the_relay = &relay;
  lws_set_log_level(LLL_ERR, quiet_log);
  static const lws_protocols protocols[] = {
      {"topiary-run", relay_callback, sizeof(Conn*), 4096, 0, nullptr, kMaxMessage + LWS_PRE},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0},
  };
  lws_context_creation_info info{};
  info.port = options.port;
  info.iface = options.address.c_str();
  info.protocols = protocols;
  info.gid = static_cast<gid_t>(-1);
  info.uid = static_cast<uid_t>(-1);
  // A handshake that does not finish in time is closed by the library.
  info.timeout_secs = 10;
  info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
  Site site;
  if (!options.site.empty()) {
    std::string error;
    if (!site.open(options.site, error)) {
      std::fprintf(stderr, "topiary-relay: %s\n", error.c_str());
      return 2;
    }
    info.mounts = site.mount();
    serving_site = &site;
  }
  if (!options.cert_path.empty()) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = options.cert_path.c_str();
    info.ssl_private_key_filepath = options.key_path.c_str();
  }
  // The library's plain poll loop looks at every connection at each wake,
  // which at thousands of connections costs most of a core; libev waits on
  // epoll, which costs only the connections that are ready. Its plugin is
  // loaded at run time: without it, the poll loop serves as before.
  struct ev_loop* loop = ev_loop_new(EVBACKEND_EPOLL);
  void* foreign[] = {loop};
  lws_context* context = nullptr;
  if (loop) {
    info.options |= LWS_SERVER_OPTION_LIBEV;
    info.foreign_loops = foreign;
    context = lws_create_context(&info);
    if (!context) {
      ev_loop_destroy(loop);
      loop = nullptr;
    }
  }
  if (!context) {
    info.options &= ~static_cast<uint64_t>(LWS_SERVER_OPTION_LIBEV);
    info.foreign_loops = nullptr;
    context = lws_create_context(&info);
    if (context) std::fprintf(stderr, "topiary-relay: no libev event loop (libwebsockets-evlib-ev); polling instead\n");
  }
  if (!context) {
    if (!options.cert_path.empty())
      std::fprintf(stderr, "topiary-relay: cannot listen on %s:%d with the certificate %s and the key %s\n",
                   options.address.c_str(), options.port, options.cert_path.c_str(), options.key_path.c_str());
    else
      std::fprintf(stderr, "topiary-relay: cannot listen on %s:%d\n", options.address.c_str(), options.port);
    return 1;
  }
  relay.context = context;
  running_context = context;
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGPIPE, SIG_IGN);
  const int port = lws_get_vhost_listen_port(lws_get_vhost_by_name(context, "default"));
  const bool v6 = options.address.find(':') != std::string::npos;
  std::printf("listening on %s%s%s:%d\n", v6 ? "[" : "", options.address.c_str(), v6 ? "]" : "", port);
  std::fflush(stdout);
  lws_sul_schedule(context, 0, &relay.sul, on_tick, LWS_USEC_PER_SEC / 4);
  int status = 0;
  if (loop) {
    running_loop = loop;
    if (!stop_requested) ev_run(loop, 0);
  } else {
    while (!stop_requested)
      if (lws_service(context, 0) < 0) {
        status = 1;
        break;
      }
  }
  running_context = nullptr;
  lws_context_destroy(context);
  if (loop) {
    running_loop = nullptr;
    ev_loop_destroy(loop);
  }
  serving_site = nullptr;
  the_relay = nullptr;
  return status;
}

}  // namespace topiary::relay
