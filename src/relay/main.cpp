// topiary-relay: rooms for games played over the network.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "relay/server.h"

namespace {

constexpr const char* kUsage =
    "usage: topiary-relay [--listen ADDR:PORT] [--watchers N] [--room-bytes N] [--max-rooms N]\n"
    "                     [--idle-seconds N] [--linger-seconds N] [--takeover-seconds N] [--stall-seconds N]\n"
    "                     [--join-burst N] [--joins-per-second X] [--messages-per-second N]\n"
    "                     [--connections-per-address N] [--shard K/N] [--trusted-proxy ADDR]...\n"
    "                     [--cert PATH --key PATH] [--site DIR]";

// Takes text as a decimal number only if strtoll consumed all of it and the result lies in
// low..high: "12x" stops at the x and fails, and so does an empty string. `out` is written even on
// failure, so callers must look at the result first.
bool whole(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so a leftover value would refuse a good
  // number.
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return *text && *end == '\0' && errno == 0 && out >= low && out <= high;
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:7681" gives host
// "::1" and port 7681. A missing host is refused. The options change only once both parts have
// passed.
bool listen_at(const std::string& text, topiary::relay::Options& options) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    // At least one character must stand between the brackets, so "[]" fails.
    if (host.back() != ']' || host.size() < 3) return false;
    host = host.substr(1, host.size() - 2);
  }
  long long port = 0;
  // Port 0 passes too; run_relay prints the port it really listens on.
  if (!whole(text.c_str() + colon + 1, 0, 65535, port)) return false;
  options.address = host;
  options.port = static_cast<int>(port);
  return true;
}

}  // namespace

// Returns 2 for a command line it cannot use, otherwise what run_relay returns.
int main(int argc, char** argv) {
  topiary::relay::Options options;
  // Options may come in any order. A repeated one replaces the earlier value, except
  // --trusted-proxy, which adds to a set.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf("%s\n  Rooms for Topiary-Run played over the network; listens on 127.0.0.1:7681 unless told\n", kUsage);
      return 0;
    }
    // Past --help every option needs a value, so a last word standing alone ends here whether its
    // name is known or not.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "topiary-relay: unknown argument or missing value '%s'\n%s\n", arg.c_str(), kUsage);
      return 2;
    }
    const char* value = argv[++i];
    long long n = 0;
    bool ok = true;
    if (arg == "--listen") ok = listen_at(value, options);
    else if (arg == "--cert" || arg == "--key") {
      (arg == "--cert" ? options.cert_path : options.key_path) = value;
      // Read here, so that a path that does not open is one clear line.
      std::FILE* file = std::fopen(value, "r");
      ok = file != nullptr;
      if (file) std::fclose(file);
    }
    else if (arg == "--site") options.site = value;
    else if (arg == "--watchers" && (ok = whole(value, 0, 10000, n))) options.watchers = static_cast<int>(n);
    else if (arg == "--room-bytes" && (ok = whole(value, 1024, 1ll << 32, n))) options.room_bytes = static_cast<size_t>(n);
    else if (arg == "--max-rooms" && (ok = whole(value, 1, 1000000, n))) options.max_rooms = static_cast<size_t>(n);
    else if (arg == "--idle-seconds" && (ok = whole(value, 1, 1ll << 30, n))) options.idle_seconds = static_cast<int>(n);
    else if (arg == "--takeover-seconds" && (ok = whole(value, 1, 1ll << 30, n))) options.takeover_seconds = static_cast<int>(n);
    else if (arg == "--linger-seconds" && (ok = whole(value, 0, 1ll << 30, n))) options.linger_seconds = static_cast<int>(n);
    else if (arg == "--stall-seconds" && (ok = whole(value, 1, 1ll << 30, n))) options.stall_seconds = static_cast<int>(n);
    else if (arg == "--join-burst" && (ok = whole(value, 1, 1000000, n))) options.join_burst = static_cast<int>(n);
    else if (arg == "--messages-per-second" && (ok = whole(value, 1, 1000000, n))) options.messages_per_second = static_cast<int>(n);
    else if (arg == "--connections-per-address" && (ok = whole(value, 1, 1000000, n))) options.connections_per_address = static_cast<int>(n);
    else if (arg == "--shard") {
      // K/N: this relay is shard K of N behind a load balancer.
      const std::string text = value;
      // "2/8" gives k = 2 and count = 8; "8/8" fails because shards count from 0. Without a slash
      // the && stops before either substr is taken.
      const size_t slash = text.find('/');
      long long k = 0, count = 0;
      ok = slash != std::string::npos && whole(text.substr(0, slash).c_str(), 0, 63, k) &&
           whole(text.substr(slash + 1).c_str(), 1, 64, count) && k < count;
      options.shard = static_cast<unsigned>(k);
      options.shards = static_cast<unsigned>(count);
    } else if (arg == "--trusted-proxy") {
      // The relay compares this as text with a peer's address, after removing "::ffff:" from an
      // IPv4 one, so it must be written in that same form.
      ok = *value && std::strlen(value) < 64;
      options.trusted_proxies.insert(value);
    } else if (arg == "--joins-per-second") {
      char* end = nullptr;
      const double x = std::strtod(value, &end);
      // Fractions are allowed: 0.5 gives an address one new try every two seconds. Infinity fails
      // the upper bound and NaN fails x > 0.
      ok = *value && *end == '\0' && x > 0 && x <= 1e6;
      options.joins_per_second = x;
    } else {
      std::fprintf(stderr, "topiary-relay: unknown argument '%s'\n%s\n", arg.c_str(), kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "topiary-relay: a bad value '%s' for %s\n%s\n", value, arg.c_str(), kUsage);
      return 2;
    }
  }
  // Checked after the loop because the two may come in either order; with neither, the relay
  // serves without TLS.
  if (options.cert_path.empty() != options.key_path.empty()) {
    std::fprintf(stderr, "topiary-relay: --cert and --key go together (wss)\n%s\n", kUsage);
    return 2;
  }
  return topiary::relay::run_relay(options);
}
