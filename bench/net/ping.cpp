// topiary-relay-ping: the relay's round trip as the game's own link sees it.
// Two links (net::RelayLink, the desktop's client, each on its own thread):
// a host that opens a room and a guest that joins it. The guest sends an
// input message, the relay passes it to the host, which answers at once
// with a journal piece that the relay passes back: guest to host to guest,
// the path a guest's input and the picture it makes take.
//   topiary-relay-ping ws://HOST:PORT/ [COUNT]     (default 50)
// Prints each round trip in ms, one a line, then "median MS".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/relay_link.h"
#include "relay/protocol.h"

using namespace topiary;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The next message of `type`, others (members, welcome) passed over.
bool next_of(net::RelayLink& link, uint8_t type, std::string& message, relay::ServerMessage& m) {
  const auto end = Clock::now() + 10s;
  while (Clock::now() < end) {
    if (!link.receive(message, 100ms)) continue;
    if (!relay::parse_server(reinterpret_cast<const uint8_t*>(message.data()), message.size(), m).empty()) return false;
    if (m.type == type) return true;
    if (m.type == relay::kBye) return false;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  net::RelayAddress address;
  if (argc < 2 || !net::parse_relay_url(argv[1], address)) {
    std::fprintf(stderr, "usage: topiary-relay-ping ws://HOST:PORT/ [COUNT]\n");
    return 2;
  }
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  net::RelayLink host(address), guest(address);
  std::string error, message;
  relay::ServerMessage m;
  if (!host.open(10s, error) || !guest.open(10s, error)) {
    std::fprintf(stderr, "topiary-relay-ping: %s\n", error.c_str());
    return 1;
  }
  host.send(relay::create_message());
  if (!next_of(host, relay::kWelcome, message, m)) return std::fprintf(stderr, "topiary-relay-ping: no room\n"), 1;
  guest.send(relay::join_message(relay::Seat::guest, m.code, nullptr));
  if (!next_of(guest, relay::kWelcome, message, m)) return std::fprintf(stderr, "topiary-relay-ping: no seat\n"), 1;
  std::vector<double> trips;
  for (int i = 0; i < count; ++i) {
    // At about a pointer's pace, not flat out.
    std::this_thread::sleep_for(20ms);
    const std::string body = "ping " + std::to_string(i);
    const auto t0 = Clock::now();
    guest.send(relay::piece_message(relay::kInput, reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    if (!next_of(host, relay::kInputOut, message, m)) return std::fprintf(stderr, "topiary-relay-ping: no input at the host\n"), 1;
    host.send(relay::piece_message(relay::kJournal, m.bytes, m.size));
    if (!next_of(guest, relay::kJournalOut, message, m)) return std::fprintf(stderr, "topiary-relay-ping: no answer at the guest\n"), 1;
    if (std::string(reinterpret_cast<const char*>(m.bytes), m.size) != body)
      return std::fprintf(stderr, "topiary-relay-ping: the answer is not the message sent\n"), 1;
    trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::printf("%.3f\n", trips.back());
  }
  std::sort(trips.begin(), trips.end());
  std::printf("median %.3f\n", trips[trips.size() / 2]);
  return 0;
}
