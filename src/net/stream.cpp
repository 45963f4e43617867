/*
 * Collects the host's journal from the relay link into one growing string and serves it to journal
 * readers. A reader's request goes through StreamSource to read_at, which calls pull until bytes
 * arrive; pull also records the hashes, the host's presence and the take-over answers that come
 * between journal pieces. The callbacks run inside the caller's own read or pull. Each source has
 * its own position, but the bytes, arrival times and end flags are shared, so a source must not
 * outlive its JournalStream.
 */
#include "net/stream.h"

#include <cstring>

namespace topiary::net {

class StreamSource final : public journal::ByteSource {
 public:
  explicit StreamSource(JournalStream& stream) : stream_(stream) {}
  size_t read(uint8_t* to, size_t n) override {
    const size_t got = stream_.read_at(at_, to, n);
    at_ += got;
    return got;
  }

 private:
  JournalStream& stream_;
  uint64_t at_ = 0;
};

bool JournalStream::pull(std::chrono::milliseconds wait) {
  std::string message;
  bool any = false;
  // Only the first receive waits; the later ones empty what is already queued, so one call may
  // take many messages.
  while (link_->receive(message, any ? std::chrono::milliseconds(0) : wait)) {
    any = true;
    relay::ServerMessage m;
    const std::string bad = relay::parse_server(reinterpret_cast<const uint8_t*>(message.data()), message.size(), m);
    if (!bad.empty()) throw NetError("the relay sent " + bad);
    switch (m.type) {
      case relay::kJournalOut:
        if (bytes_.size() + m.size > kMaxBytes) throw NetError("the host's journal is larger than " + std::to_string(kMaxBytes) + " bytes");
        bytes_.append(reinterpret_cast<const char*>(m.bytes), m.size);
        if (m.size) arrivals_.emplace_back(bytes_.size(), std::chrono::steady_clock::now());
        break;
      case relay::kHashOut:
        if (m.seat == relay::Seat::host && host_hashes_.size() < (1u << 20)) host_hashes_.emplace(m.shot, m.hash);
        break;
      case relay::kMembers:
        // Equal values mean a change: the host is here while marked absent, or gone while marked
        // present. Repeated messages therefore neither call on_host nor restart the absence clock.
        if (m.host == host_absent_ && on_host) on_host(m.host);
        if (!m.host && !host_absent_) host_left_ = std::chrono::steady_clock::now();
        host_absent_ = !m.host;
        break;
      case relay::kNotYet:
        ask_again_at = std::chrono::steady_clock::now() + std::chrono::seconds(m.seconds ? m.seconds : 3600);
        break;
      case relay::kWelcome:
        // Only ever the answer to a take-over: this copy holds the host's seat now.
        if (m.seat == relay::Seat::host) taken_over_ = true;
        break;
      case relay::kHeld:
        if (taken_over_) held_hashes_ = m.held_hashes;
        break;
      case relay::kBye:
        // Dropped for falling behind, the seat is still ours: come back.
        // Anything else ends the room for this copy.
        if (m.reason == relay::Reason::too_slow) {
          dropped_ = true;
          break;
        }
        ended_ = true;
        end_reason_ = m.text;
        break;
      default:
        break;
    }
  }
  // A loss is handled only by a call that received nothing, so queued messages, a goodbye among
  // them, are taken in first. When on_lost succeeds, link_ refers to the new link and the stream
  // goes on.
  if (!any && link_->closed() && !ended_) {
    const std::string why = dropped_ ? relay::reason_text(relay::Reason::too_slow) : link_->close_reason();
    dropped_ = false;
    if (on_lost && on_lost(why)) return true;
    end_reason_ = why;
    ended_ = true;
    lost_ = true;
  }
  return any || !ended_;
}

std::chrono::milliseconds JournalStream::host_gone_for() const {
  if (!host_absent_) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - host_left_);
}

size_t JournalStream::read_at(uint64_t at, uint8_t* to, size_t n) {
  auto last = std::chrono::steady_clock::now();
  if (at >= bytes_.size() && on_live_edge) on_live_edge();
  while (at >= bytes_.size()) {
    // Taken over, the journal goes on from this copy: its reading ends here.
    if (ended_ || taken_over_) return 0;
    const size_t before = bytes_.size();
    pull(std::chrono::milliseconds(20));
    if (bytes_.size() != before) break;
    if (while_waiting) while_waiting();
    // The start time is set once per read, so patience runs against missing journal bytes; hashes
    // or members messages do not extend it.
    if (std::chrono::steady_clock::now() - last > patience_)
      throw NetError("no word from the host for " + std::to_string(patience_.count() / 1000) + " s");
  }
  // When the bytes just before came: the writer had written all up to here by then.
  while (!arrivals_.empty() && arrivals_.front().first < at) arrivals_.pop_front();
  // With messages ending at 100 and 250, a read at 100 reports the first one's time and a read at
  // 101 the second's.
  if (on_read && !arrivals_.empty()) on_read(arrivals_.front().second);
  const size_t got = std::min<size_t>(n, bytes_.size() - at);
  std::memcpy(to, bytes_.data() + at, got);
  return got;
}

std::unique_ptr<journal::ByteSource> JournalStream::open() { return std::make_unique<StreamSource>(*this); }

journal::Journal JournalStream::journal(std::string_view program) {
  journal::Journal j;
  {
    auto source = open();
    journal::JournalReader reader(*source, program);
    j.header = reader.header();
  }
  j.open = [this] { return open(); };
  return j;
}

}  // namespace topiary::net
