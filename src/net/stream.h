// The host's journal as a guest or a watcher receives it: the relay's
// messages read off the link into one growing copy (at most kMaxBytes,
// as the relay keeps no more of a room either), and read back by the
// journal reader with the same checks and limits as a journal file. A read
// that finds no bytes yet waits for them; the link closed, the journal ends
// there as a cut file does.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/relay_link.h"
#include "hosts/journal/reader.h"
#include "relay/protocol.h"

namespace topiary::net {

// The relay or the host went wrong in a way the game cannot go on from.
struct NetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class JournalStream {
 public:
  static constexpr size_t kMaxBytes = 64u << 20;
  // `link` may be replaced by `on_lost` while the stream reads it.
  JournalStream(std::unique_ptr<RelayLink>& link, std::chrono::milliseconds patience) : link_(link), patience_(patience) {}

  // Takes what the link has brought, waiting up to `wait` for the first
  // message. False once the link is closed and nothing is left.
  bool pull(std::chrono::milliseconds wait);
  // The journal's bytes from the start; reading waits for more.
  std::unique_ptr<journal::ByteSource> open();
  // The checked header (waits for it) and a Journal whose each replay reads
  // the stream from the start.
  journal::Journal journal(std::string_view program);

  const std::string& bytes() const { return bytes_; }
  bool ended() const { return ended_; }
  // Ended with the link lost and not found again.
  bool lost() const { return lost_; }
  const std::string& end_reason() const { return end_reason_; }
  // The host's hash for `shot`, if it has come.
  const uint64_t* host_hash(uint32_t shot) const {
    auto it = host_hashes_.find(shot);
    return it == host_hashes_.end() ? nullptr : &it->second;
  }
  // While a read waits, every few ms (a window keeps itself alive so).
  std::function<void()> while_waiting;
  // A read found all that has come read: the reader is at the live end.
  std::function<void()> on_live_edge;
  // A read at a point whose bytes before it came at this time.
  std::function<void(std::chrono::steady_clock::time_point)> on_read;
  // The link closed without the relay ending the room: given why, comes
  // back (a new link in place, asking for the journal from bytes().size())
  // and returns true, or returns false and the journal ends there.
  std::function<bool(const std::string& why)> on_lost;
  // The host's seat emptied or filled again (from the relay's members messages).
  std::function<void(bool host_here)> on_host;
  // How long the host's seat has been empty (0 while it is held).
  std::chrono::milliseconds host_gone_for() const;
  // The guest asked for the host's seat: the relay's answer.
  bool taken_over() const { return taken_over_; }
  uint32_t held_hashes() const { return held_hashes_; }
  // A refused take-over: worth asking again from then on.
  std::chrono::steady_clock::time_point ask_again_at{};

 private:
  friend class StreamSource;
  size_t read_at(uint64_t at, uint8_t* to, size_t n);

  std::unique_ptr<RelayLink>& link_;
  std::chrono::milliseconds patience_;
  std::string bytes_;
  std::map<uint32_t, uint64_t> host_hashes_;
  // Where each message's bytes end, and when it came: the reads are in order,
  // so only those not yet read through are kept.
  std::deque<std::pair<uint64_t, std::chrono::steady_clock::time_point>> arrivals_;
  bool ended_ = false, host_absent_ = false, dropped_ = false, lost_ = false, taken_over_ = false;
  uint32_t held_hashes_ = 0;
  std::chrono::steady_clock::time_point host_left_{};
  std::string end_reason_;
};

}  // namespace topiary::net
