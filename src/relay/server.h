// The relay: rooms of one host, one guest and watchers, on WebSocket. The
// host's journal is kept for the room's life and sent to every other member
// from the start, each at its own pace: a member is a cursor into the room's
// one copy, so a slow reader costs no memory, and one that stops reading
// stalls only itself until it is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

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
  // Behind a load balancer that routes by room code: this relay is shard
  // `shard` of `shards`, and draws only codes whose CRC-32 mod `shards` is
  // `shard`, so that a join by its code is routed back here.
  unsigned shard = 0, shards = 1;
  // Proxies (their addresses as the relay sees them) whose X-Forwarded-For
  // names the client: the per-address limits then count the client, not
  // the proxy all clients come through.
  std::set<std::string> trusted_proxies;
  // TLS (wss) with this certificate chain and key, both PEM; empty: plain ws.
  std::string cert_path, key_path;
  int linger_seconds = 60;    // a room whose last player's link was lost waits this long for it
  int takeover_seconds = 30;  // the host's seat empty this long: the guest may take it
  std::string site;                  // a folder served over HTTP on the same port; empty: none
};

// The shard a room code belongs to among `shards` (a load balancer hashes
// the code in the URL the same way).
unsigned shard_of(std::string_view code, unsigned shards);

// Runs until SIGINT or SIGTERM; returns the exit status. Prints
// "listening on ADDR:PORT" on stdout once it listens.
int run_relay(const Options& options);

}  // namespace topiary::relay
