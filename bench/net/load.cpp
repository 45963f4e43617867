// topiary-relay-load: many rooms in play against one relay, from one process
// (libwebsockets' client, a context per thread). Every room has a host that
// sends journal pieces at a steady rate, a guest that sends input, and
// watchers that only read. Each message carries the monotonic time it was
// queued at, so a receiver knows how long the relay (and both sockets) held
// it; the figures are the delays of the messages queued in the measured
// seconds, after every room is in play and a warm-up has passed.
//
//   topiary-relay-load --relay ws://HOST:PORT/ [--rooms N] [--watchers N]
//       [--piece-rate HZ] [--piece-bytes N] [--input-rate HZ] [--input-bytes N]
//       [--aim-seconds S --shot-seconds S --aim-rate HZ --shot-rate HZ --input-aim-rate HZ]
//       [--warmup S] [--seconds S] [--threads N]
//
// Prints "ready ROOMS" once every room is in play, then one line of
// key=value figures; the status is 1 when a room could not be opened or a
// connection was lost, so a smoke run fails loudly.
#include <ev.h>
#include <libwebsockets.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay/protocol.h"

namespace {

using namespace topiary;

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

struct Settings {
  std::string host = "127.0.0.1", path = "/";
  int port = 7681;
  int rooms = 100, watchers = 2, threads = 4;
  double piece_rate = 20, input_rate = 20, warmup = 3, seconds = 10;
  // A game's rhythm instead of steady rates (when aim_seconds > 0): the host
  // aims (its pieces at aim_rate), its shot rolls (pieces at shot_rate), the
  // guest aims (its input at input_aim_rate, the host's pieces at aim_rate),
  // the guest's shot rolls; over and over, each room at its own phase. The
  // rates are the clients' as bench/measure_net_rhythm.sh counted them in
  // windows: the host's link sends a piece at most every 50 ms (20 a second
  // while a side aims, some 10 while a shot rolls), the guest's gathers its
  // moves for 40 ms (some 22 a second). The clients before sent a piece for
  // every pump with pointer news and an input for every pump with moves
  // (--aim-rate 60 --shot-rate 4 --input-aim-rate 60 was their model).
  double aim_seconds = 0, shot_seconds = 12, aim_rate = 20, shot_rate = 10, input_aim_rate = 22;
  size_t piece_bytes = 22, input_bytes = 16;
};

// Where a stamp sits in a message: after the type byte, u64 queued-at ns.
constexpr size_t kStampAt = 1;
constexpr size_t kStampEnd = kStampAt + 8;

struct Worker;
struct Room;

struct Conn {
  Worker* worker = nullptr;
  Room* room = nullptr;
  relay::Seat seat = relay::Seat::watcher;
  lws* wsi = nullptr;
  bool open = false, welcomed = false, lost = false;
  std::deque<std::string> out;  // each with LWS_PRE bytes before the message
  std::string rx;
};

struct Room {
  std::string code;
  double phase = 0;  // of the game's cycle, 0..1
  Conn host, guest;
  std::vector<Conn> watchers;
  int64_t next_piece = 0, next_input = 0;
  int members_in = 0;  // welcomed
};

struct Worker {
  const Settings* settings = nullptr;
  lws_context* context = nullptr;
  struct ev_loop* loop = nullptr;
  std::vector<std::unique_ptr<Room>> rooms;
  lws_sorted_usec_list_t tick{};
  int64_t measure_from = 0, measure_to = 0, traffic_from = 0;
  std::vector<int64_t> journal_delays, input_delays;
  uint64_t pieces_sent = 0, inputs_sent = 0, pieces_got = 0, inputs_got = 0;
  int lost = 0, failed_joins = 0;
  std::string first_loss;
  size_t connecting = 0;
  std::deque<Conn*> to_connect;
};

std::atomic<int> rooms_ready{0};
std::atomic<bool> traffic{false}, finished{false};
std::atomic<int64_t> measure_from{0}, measure_to{0}, traffic_from{0};

void queue(Conn& c, const std::string& message) {
  std::string framed(LWS_PRE, '\0');
  framed += message;
  c.out.push_back(std::move(framed));
  if (c.wsi) lws_callback_on_writable(c.wsi);
}

std::string stamped(uint8_t type, size_t bytes, int64_t at) {
  std::string m(std::max(bytes, kStampEnd), '\0');
  m[0] = static_cast<char>(type);
  std::memcpy(&m[kStampAt], &at, 8);
  for (size_t i = kStampEnd; i < m.size(); ++i) m[i] = static_cast<char>('a' + i % 26);
  return m;
}

void connect(Conn& c) {
  Worker& w = *c.worker;
  lws_client_connect_info info{};
  info.context = w.context;
  info.address = w.settings->host.c_str();
  info.port = w.settings->port;
  info.path = w.settings->path.c_str();
  info.host = w.settings->host.c_str();
  info.origin = w.settings->host.c_str();
  info.protocol = "topiary-run";
  info.userdata = &c;
  info.pwsi = &c.wsi;
  ++w.connecting;
  if (!lws_client_connect_via_info(&info)) {
    --w.connecting;
    c.lost = true;
    ++w.lost;
    if (w.first_loss.empty()) w.first_loss = "cannot connect";
  }
}

// Keeps a bounded number of handshakes under way, so the relay's listen
// queue never overflows while the rooms are being opened.
void connect_more(Worker& w) {
  while (w.connecting < 64 && !w.to_connect.empty()) {
    Conn* c = w.to_connect.front();
    w.to_connect.pop_front();
    connect(*c);
  }
}

void lose(Conn& c, const std::string& why) {
  if (c.lost) return;
  c.lost = true;
  ++c.worker->lost;
  if (c.worker->first_loss.empty()) c.worker->first_loss = why;
}

void on_message(Conn& c, const std::string& bytes) {
  Worker& w = *c.worker;
  const int64_t now = now_ns();
  relay::ServerMessage m;
  const std::string bad = relay::parse_server(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m);
  if (!bad.empty()) return lose(c, "the relay sent " + bad);
  switch (m.type) {
    case relay::kWelcome:
      if (c.welcomed) return;
      c.welcomed = true;
      if (c.seat == relay::Seat::host) {
        c.room->code = m.code;
        // The rest of the room joins with the code.
        w.to_connect.push_back(&c.room->guest);
        for (Conn& watcher : c.room->watchers) w.to_connect.push_back(&watcher);
        connect_more(w);
      }
      if (++c.room->members_in == 2 + static_cast<int>(c.room->watchers.size())) ++rooms_ready;
      return;
    case relay::kJournalOut:
    case relay::kInputOut: {
      // A relay may join the pieces a reader is behind by into one message:
      // every piece is the same size, each with its own stamp.
      const bool journal = m.type == relay::kJournalOut;
      const size_t piece = std::max(journal ? w.settings->piece_bytes : w.settings->input_bytes, kStampEnd) - 1;
      for (size_t off = 0; off + kStampEnd - 1 <= m.size; off += piece) {
        int64_t at = 0;
        std::memcpy(&at, m.bytes + off + kStampAt - 1, 8);
        (journal ? w.pieces_got : w.inputs_got)++;
        if (at >= w.measure_from && at < w.measure_to) (journal ? w.journal_delays : w.input_delays).push_back(now - at);
        if (!journal) break;
      }
      return;
    }
    case relay::kBye:
      return lose(c, "bye: " + m.text);
    default:
      return;
  }
}

int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* c = static_cast<Conn*>(user);
  if (!c) return 0;
  Worker& w = *c->worker;
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      --w.connecting;
      c->open = true;
      if (c->seat == relay::Seat::host) queue(*c, relay::create_message());
      else queue(*c, relay::join_message(c->seat, c->room->code, nullptr));
      connect_more(w);
      return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      --w.connecting;
      c->wsi = nullptr;
      lose(*c, std::string("connection error: ") + (in ? static_cast<const char*>(in) : "?"));
      connect_more(w);
      return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE:
      if (c->rx.size() + len > relay::kMaxMessage) return -1;
      c->rx.append(static_cast<const char*>(in), len);
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        const std::string message = std::move(c->rx);
        c->rx.clear();
        on_message(*c, message);
      }
      return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
      if (!c->out.empty()) {
        std::string& framed = c->out.front();
        const size_t n = framed.size() - LWS_PRE;
        if (lws_write(wsi, reinterpret_cast<unsigned char*>(&framed[LWS_PRE]), n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
        c->out.pop_front();
        if (!c->out.empty()) lws_callback_on_writable(wsi);
      }
      return 0;
    case LWS_CALLBACK_CLIENT_CLOSED:
      c->wsi = nullptr;
      if (!finished) lose(*c, "closed by the relay");
      return 0;
    default:
      return 0;
  }
}

const lws_protocols kProtocols[] = {
    {"topiary-run", callback, 0, 4096, 0, nullptr, relay::kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Every 2 ms: the rooms whose next message is due send it. Their phases are
// spread over the period, as rooms started at random times would be.
void on_tick(lws_sorted_usec_list_t* sul) {
  Worker& w = *lws_container_of(sul, Worker, tick);
  if (traffic) {
    w.measure_from = measure_from;
    w.measure_to = measure_to;
    w.traffic_from = traffic_from;
    const int64_t now = now_ns();
    const Settings& s = *w.settings;
    for (auto& room : w.rooms) {
      if (room->host.lost) continue;
      double piece_rate = s.piece_rate, input_rate = s.input_rate;
      if (s.aim_seconds > 0) {
        const double cycle = 2 * (s.aim_seconds + s.shot_seconds);
        double at = std::fmod(static_cast<double>(now - w.traffic_from) * 1e-9 + room->phase * cycle, cycle);
        const bool host_half = at < s.aim_seconds + s.shot_seconds;
        if (!host_half) at -= s.aim_seconds + s.shot_seconds;
        const bool aiming = at < s.aim_seconds;
        piece_rate = aiming ? s.aim_rate : s.shot_rate;
        input_rate = aiming && !host_half ? s.input_aim_rate : 0;
      }
      const int64_t piece_ns = static_cast<int64_t>(1e9 / piece_rate);
      const int64_t input_ns = input_rate > 0 ? static_cast<int64_t>(1e9 / input_rate) : 0;
      // A rate that drops leaves no backlog; one that rises starts now.
      room->next_piece = std::max(room->next_piece, now - piece_ns);
      if (!input_ns) room->next_input = now;
      while (room->next_piece <= now) {
        queue(room->host, stamped(relay::kJournal, w.settings->piece_bytes, now));
        ++w.pieces_sent;
        room->next_piece += piece_ns;
      }
      while (input_ns && room->next_input <= now && !room->guest.lost) {
        queue(room->guest, stamped(relay::kInput, w.settings->input_bytes, now));
        ++w.inputs_sent;
        room->next_input += input_ns;
      }
    }
  }
  if (finished) {
    ev_break(w.loop, EVBREAK_ALL);
    return;
  }
  lws_sul_schedule(w.context, 0, &w.tick, on_tick, 2 * LWS_US_PER_MS);
}

void quiet(int, const char*) {}

void run_worker(Worker& w) {
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.gid = static_cast<gid_t>(-1);
  info.uid = static_cast<uid_t>(-1);
  info.connect_timeout_secs = 30;
  info.timeout_secs = 30;
  // On epoll, as the relay: the library's poll loop would look at each of
  // this thread's connections at every wake, and the load would measure
  // itself more than the relay.
  w.loop = ev_loop_new(EVBACKEND_EPOLL);
  void* foreign[] = {w.loop};
  info.options |= LWS_SERVER_OPTION_LIBEV;
  info.foreign_loops = foreign;
  w.context = lws_create_context(&info);
  if (!w.context) {
    std::fprintf(stderr, "topiary-relay-load: no network context\n");
    std::exit(1);
  }
  for (auto& room : w.rooms) w.to_connect.push_back(&room->host);
  connect_more(w);
  lws_sul_schedule(w.context, 0, &w.tick, on_tick, 2 * LWS_US_PER_MS);
  ev_run(w.loop, 0);
  lws_context_destroy(w.context);
  ev_loop_destroy(w.loop);
}

double percentile(std::vector<int64_t>& v, double p) {
  if (v.empty()) return NAN;
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return static_cast<double>(v[k]) / 1e6;
}

bool number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return *text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::string url;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    double v = 0;
    bool ok = true;
    if (arg == "--relay") url = argv[i + 1];
    else if (arg == "--rooms" && (ok = number(argv[i + 1], 1, 100000, v))) s.rooms = static_cast<int>(v);
    else if (arg == "--watchers" && (ok = number(argv[i + 1], 0, 32, v))) s.watchers = static_cast<int>(v);
    else if (arg == "--threads" && (ok = number(argv[i + 1], 1, 64, v))) s.threads = static_cast<int>(v);
    else if (arg == "--piece-rate" && (ok = number(argv[i + 1], 0.1, 1000, v))) s.piece_rate = v;
    else if (arg == "--input-rate" && (ok = number(argv[i + 1], 0, 1000, v))) s.input_rate = v;
    else if (arg == "--piece-bytes" && (ok = number(argv[i + 1], double(kStampEnd), double(relay::kMaxPiece), v))) s.piece_bytes = size_t(v);
    else if (arg == "--input-bytes" && (ok = number(argv[i + 1], double(kStampEnd), double(relay::kMaxInput), v))) s.input_bytes = size_t(v);
    else if (arg == "--aim-seconds" && (ok = number(argv[i + 1], 0, 3600, v))) s.aim_seconds = v;
    else if (arg == "--shot-seconds" && (ok = number(argv[i + 1], 0, 3600, v))) s.shot_seconds = v;
    else if (arg == "--aim-rate" && (ok = number(argv[i + 1], 0.1, 1000, v))) s.aim_rate = v;
    else if (arg == "--shot-rate" && (ok = number(argv[i + 1], 0.1, 1000, v))) s.shot_rate = v;
    else if (arg == "--input-aim-rate" && (ok = number(argv[i + 1], 0.1, 1000, v))) s.input_aim_rate = v;
    else if (arg == "--warmup" && (ok = number(argv[i + 1], 0, 3600, v))) s.warmup = v;
    else if (arg == "--seconds" && (ok = number(argv[i + 1], 0.1, 3600, v))) s.seconds = v;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "topiary-relay-load: bad argument %s %s\n", argv[i], argv[i + 1]);
      return 2;
    }
  }
  {
    // ws://HOST:PORT/PATH
    const std::string scheme = "ws://";
    const size_t colon = url.rfind(':'), slash = url.find('/', scheme.size());
    if (url.compare(0, scheme.size(), scheme) != 0 || colon == std::string::npos || colon < scheme.size()) {
      std::fprintf(stderr, "topiary-relay-load: --relay ws://HOST:PORT/ is needed\n");
      return 2;
    }
    s.host = url.substr(scheme.size(), colon - scheme.size());
    s.port = std::atoi(url.c_str() + colon + 1);
    if (slash != std::string::npos) s.path = url.substr(slash);
  }
  lws_set_log_level(0, quiet);

  std::vector<Worker> workers(static_cast<size_t>(s.threads));
  for (auto& w : workers) w.settings = &s;
  const int64_t start = now_ns();
  const double piece_ns = 1e9 / s.piece_rate;
  const double input_ns = s.input_rate > 0 ? 1e9 / s.input_rate : 0;
  for (int r = 0; r < s.rooms; ++r) {
    Worker& w = workers[static_cast<size_t>(r % s.threads)];
    auto room = std::make_unique<Room>();
    room->watchers.resize(static_cast<size_t>(s.watchers));
    for (Conn* c : {&room->host, &room->guest}) c->worker = &w, c->room = room.get();
    room->host.seat = relay::Seat::host;
    room->guest.seat = relay::Seat::guest;
    for (Conn& c : room->watchers) c.worker = &w, c.room = room.get(), c.seat = relay::Seat::watcher;
    w.rooms.push_back(std::move(room));
  }
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back([&w] { run_worker(w); });

  // Every room in play, or a loss, or a minute.
  int lost = 0;
  while (rooms_ready < s.rooms && now_ns() - start < 60'000'000'000) {
    lost = 0;
    for (auto& w : workers) lost += w.lost;  // read racily: only to stop early
    if (lost) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool ready = rooms_ready == s.rooms;
  if (ready) {
    std::printf("ready %d\n", s.rooms);
    std::fflush(stdout);
    const int64_t t0 = now_ns();
    // Phases spread evenly: room k starts k/rooms of a period late.
    int k = 0;
    for (auto& w : workers)
      for (auto& room : w.rooms) {
        const double phase = double(k++) / s.rooms;
        room->phase = phase;
        room->next_piece = t0 + static_cast<int64_t>(phase * piece_ns);
        room->next_input = t0 + static_cast<int64_t>(phase * input_ns);
      }
    traffic_from = t0;
    measure_from = t0 + static_cast<int64_t>(s.warmup * 1e9);
    measure_to = measure_from + static_cast<int64_t>(s.seconds * 1e9);
    traffic = true;
    // The measured seconds, then a second for the last messages to land.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(measure_to.load())) +
                                  std::chrono::seconds(1));
  }
  traffic = false;
  finished = true;
  for (auto& w : workers) lws_cancel_service(w.context);
  for (auto& t : threads) t.join();

  std::vector<int64_t> journal, input;
  uint64_t pieces_sent = 0, inputs_sent = 0, pieces_got = 0, inputs_got = 0;
  std::string why;
  lost = 0;
  for (auto& w : workers) {
    journal.insert(journal.end(), w.journal_delays.begin(), w.journal_delays.end());
    input.insert(input.end(), w.input_delays.begin(), w.input_delays.end());
    pieces_sent += w.pieces_sent, inputs_sent += w.inputs_sent, pieces_got += w.pieces_got, inputs_got += w.inputs_got;
    lost += w.lost;
    if (why.empty()) why = w.first_loss;
  }
  // The readers of each piece: the guest and the watchers.
  const double expected = double(pieces_sent) * (1 + s.watchers);
  std::printf("rooms=%d ready=%d lost_connections=%d pieces_sent=%llu piece_deliveries=%llu of %.0f inputs_sent=%llu inputs_got=%llu "
              "journal_n=%zu journal_p50_ms=%.3f journal_p99_ms=%.3f journal_max_ms=%.3f "
              "input_n=%zu input_p50_ms=%.3f input_p99_ms=%.3f input_max_ms=%.3f\n",
              s.rooms, ready ? 1 : 0, lost, (unsigned long long)pieces_sent, (unsigned long long)pieces_got, expected,
              (unsigned long long)inputs_sent, (unsigned long long)inputs_got, journal.size(), percentile(journal, 0.5),
              percentile(journal, 0.99), percentile(journal, 1.0), input.size(), percentile(input, 0.5),
              percentile(input, 0.99), percentile(input, 1.0));
  if (!why.empty()) std::fprintf(stderr, "topiary-relay-load: first loss: %s\n", why.c_str());
  return ready && lost == 0 && !journal.empty() ? 0 : 1;
}
