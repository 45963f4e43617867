/*
 * Splits a relay's URL into scheme, host, port and path, refusing whatever does not fit, and
 * builds a room's address from one already split.
 */
#include <cstdlib>

#include "net/relay_link.h"

namespace topiary::net {

bool parse_relay_url(const std::string& url, RelayAddress& out) {
  const bool tls = url.compare(0, 6, "wss://") == 0;
  const std::string scheme = tls ? "wss://" : "ws://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string rest = url.substr(scheme.size());
  std::string path = "/";
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    path = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  std::string host = rest;
  long port = tls ? 443 : 7681;
  size_t colon = rest.rfind(':');
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    // In "[::1]:9000" the bracket closes at 4, so the port's colon is at 5, not one of the
    // address's own. Anything else after the bracket is refused.
    colon = rest.size() > close + 1 && rest[close + 1] == ':' ? close + 1 : std::string::npos;
    if (close + 1 != rest.size() && colon == std::string::npos) return false;
  } else if (colon != std::string::npos) {
    host = rest.substr(0, colon);
  }
  if (colon != std::string::npos) {
    char* end = nullptr;
    port = std::strtol(rest.c_str() + colon + 1, &end, 10);
    // An empty port reads as 0 and an overflowing one as the largest long, so the range refuses
    // both.
    if (*end != '\0' || port < 1 || port > 65535) return false;
  }
  if (host.empty() || host.size() > 253) return false;
  for (const char c : path + host)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  // Written only once all checks have passed; ca_file keeps the caller's value.
  out.host = host;
  out.port = static_cast<int>(port);
  out.path = path;
  out.tls = tls;
  return true;
}

RelayAddress room_address(const RelayAddress& relay, const std::string& code) {
  RelayAddress out = relay;
  // Both "/a" and "/a/" lead to "/a/room/CODE".
  if (out.path.empty() || out.path.back() != '/') out.path += '/';
  out.path += "room/" + code;
  return out;
}

}  // namespace topiary::net
