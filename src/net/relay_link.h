// One WebSocket connection to the relay, served so that the game never
// waits on the network: messages go out through a queue and come in
// through another. What comes in is at most
// relay::kMaxMessage a message, and no more than kMaxQueued bytes wait:
// past that the link stops reading until the game has taken some (the
// relay then holds the rest, or drops a member that stays behind).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace topiary::net {

struct RelayAddress {
  std::string host = "127.0.0.1";
  int port = 7681;
  std::string path = "/";
  // wss: TLS, the relay's certificate checked against the system's CAs,
  // or only against those in `ca_file` when it is given.
  bool tls = false;
  std::string ca_file;
};
// "ws://HOST:PORT/PATH" or "wss://HOST:PORT/PATH" (also [v6]:port; the
// port 7681 for ws, 443 for wss unless given); false for anything else.
bool parse_relay_url(const std::string& url, RelayAddress& out);
// Where a join by `code` goes: PATH/room/CODE under the relay's URL, so that
// a load balancer in front of several relays routes it by the code.
RelayAddress room_address(const RelayAddress& relay, const std::string& code);

class RelayLink {
 public:
  static constexpr size_t kMaxQueued = 8u << 20;
  static constexpr size_t kMaxOutgoing = 16u << 20;

  explicit RelayLink(RelayAddress address);
  ~RelayLink();
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;

  // Waits until the connection is open or has failed. False with `error`.
  bool open(std::chrono::milliseconds timeout, std::string& error);
  // Queues a binary message (text: a text frame, for tests of the relay).
  // False once the link is closed, or when too much is waiting to go out.
  bool send(std::string message, bool text = false);
  // The next message, waiting up to `timeout` for one. False when none came
  // or the link is closed and nothing is left.
  bool receive(std::string& message, std::chrono::milliseconds timeout);
  bool closed() const;
  std::string close_reason() const;
  // For tests: stop reading from the socket, as a peer that hangs would.
  void stop_reading();
  // Messages whose first byte is `type` and whose rest may be joined (the
  // journal's pieces) go out at most one every `period`: those queued
  // meanwhile are sent as one, in their place among the others. The first
  // after a pause goes at once. The link's own thread keeps the time, so
  // nothing waits on the game. (The desktop's; the browser's sends at once.)
  void gather(uint8_t type, std::chrono::milliseconds period);
  // What is gathered goes now (the game is about to wait a while).
  void hurry();
  // For tests: the connection ends as a lost link does, with no WebSocket
  // close (the desktop's; the browser's can only close it).
  void drop();
  size_t sent_bytes() const;
  // Nothing waits to go out.
  bool idle() const;
  // Waits, up to `timeout`, until nothing waits to go out or the link has
  // closed; true when nothing waits. The browser hands the page back while
  // it waits, as every wait of the link's does there.
  bool finish_sending(std::chrono::milliseconds timeout);
  // A pause of this side's kind: the desktop's thread sleeps, the browser
  // hands the page back meanwhile.
  static void pause(std::chrono::milliseconds time);

  // How the link talks to the network: the desktop's (its own thread) and
  // the browser's (the page's WebSocket) each in a file of their own.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace topiary::net
