// The relay: rooms of one host, one guest and watchers, on WebSocket. The
// host's journal is kept for the room's life and sent to every other member
// from the start, each at its own pace: a member is a cursor into the room's
// one copy, so a slow reader costs no memory, and one that stops reading
// stalls only itself until it is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace topiary::relay {

struct Options {
  std::string address = "127.0.0.1";
  int port = 7681;  // 0: any free port (printed)
  size_t room_bytes = 16u << 20;     // a room's journal; then the room ends
  size_t max_rooms = 2048;
  int watchers = 32;                 // per room
  int idle_seconds = 3600;           // a room without traffic ends
  int stall_seconds = 30;            // a member with messages waiting that takes none is dropped
  int join_burst = 20;               // join or create tries per address at once,
  double joins_per_second = 0.5;     // then this many
  int messages_per_second = 500;     // from one connection, with a burst of twice that
  int connections_per_address = 64;
  int unjoined_seconds = 10;         // to send a create or a join
  std::string site;                  // a folder served over HTTP on the same port; empty: none
};

// Runs until SIGINT or SIGTERM; returns the exit status. Prints
// "listening on ADDR:PORT" on stdout once it listens.
int run_relay(const Options& options);

}  // namespace topiary::relay
