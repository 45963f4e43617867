// The link to the relay in the browser: the page's own WebSocket. The game
// runs on the page's one thread, so every wait here hands the page back
// (emscripten_sleep, Asyncify): the socket's events come in only then.
// What comes in is read with the desktop's limits: a message larger than
// relay::kMaxMessage closes the link. A browser's WebSocket cannot be told
// to stop reading, so what waits for the game is bounded by closing the
// link past kMaxWaitingInBrowser (the relay keeps a room's journal to a
// limit of its own well below it).
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <string>

#include "net/relay_link.h"
#include "relay/protocol.h"

namespace topiary::net {

namespace {

using Ms = std::chrono::milliseconds;

// A whole game's journal and more, beside the hashes that go with it.
constexpr size_t kMaxWaitingInBrowser = 72u << 20;
// The longest one sleep of a wait: short, as a frame is.
constexpr int kSleepStepMs = 4;

std::string url_of(const RelayAddress& a) {
  const bool v6 = a.host.find(':') != std::string::npos;
  return std::string(a.tls ? "wss://" : "ws://") + (v6 ? "[" : "") + a.host + (v6 ? "]" : "") + ":" + std::to_string(a.port) + a.path;
}

}  // namespace

// The socket's callbacks fill in_ and set the flags; open, receive and finish_sending look at
// these between sleeps. All of it runs on one thread, so there is no lock. The callbacks hold a
// plain pointer to this object, which therefore must stay at one address as long as the socket
// lives.
struct RelayLink::Impl {
  explicit Impl(RelayAddress address) : address_(std::move(address)) {}
  ~Impl() {
    if (socket_ > 0) {
      emscripten_websocket_close(socket_, 1000, "");
      emscripten_websocket_delete(socket_);
    }
  }

  bool open(Ms timeout, std::string& error) {
    const std::string where = "the relay at " + url_of(address_);
    if (!emscripten_websocket_is_supported()) {
      error = "this browser has no WebSocket to reach " + where;
      return false;
    }
    // The attributes keep only a pointer to the characters, so the string needs a name that lasts
    // until the socket is made.
    const std::string url = url_of(address_);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = "topiary-run";
    attributes.createOnMainThread = EM_TRUE;
    socket_ = emscripten_websocket_new(&attributes);
    // A failure comes back as zero or a negative code; it is stored as 0, which means "no socket"
    // to the destructor and to idle().
    if (socket_ <= 0) {
      socket_ = 0;
      error = "cannot connect to " + where;
      return false;
    }
    // Setting the callbacks after the socket is made loses no event: none can come in before the
    // first sleep below.
    emscripten_websocket_set_onopen_callback(socket_, this, on_open);
    emscripten_websocket_set_onmessage_callback(socket_, this, on_message);
    emscripten_websocket_set_onerror_callback(socket_, this, on_error);
    emscripten_websocket_set_onclose_callback(socket_, this, on_close);
    const double end = emscripten_get_now() + static_cast<double>(timeout.count());
    while (!opened_ && !closed_) {
      if (emscripten_get_now() >= end) {
        error = "no answer from " + where;
        return false;
      }
      emscripten_sleep(kSleepStepMs);
    }
    // Opening and closing may both have come in during one sleep, so a closed link counts as
    // failed even if it had opened.
    if (closed_) {
      // A browser tells a script nothing of why a socket did not open.
      error = "cannot connect to " + where;
      return false;
    }
    return true;
  }

  bool send(std::string message, bool text) {
    if (closed_ || !opened_) return false;
    // The queue going out is the browser's own buffer. Its bytes and this message together may
    // reach kMaxOutgoing (16,777,216) but not pass it; a refused message is not kept, so the
    // caller must send it again.
    unsigned long long buffered = 0;
    emscripten_websocket_get_buffered_amount(socket_, &buffered);
    if (buffered + message.size() > kMaxOutgoing) return false;
    const EMSCRIPTEN_RESULT r = text ? emscripten_websocket_send_utf8_text(socket_, message.c_str())
                                     : emscripten_websocket_send_binary(socket_, message.data(), static_cast<uint32_t>(message.size()));
    if (r != EMSCRIPTEN_RESULT_SUCCESS) return false;
    sent_bytes_ += message.size();
    return true;
  }

  // With a timeout of 0 this never sleeps, so it hands out only what has already come in. Messages
  // that came before the link closed can still be taken afterwards.
  bool receive(std::string& message, Ms timeout) {
    if (in_.empty() && !closed_ && timeout.count() > 0) {
      const double end = emscripten_get_now() + static_cast<double>(timeout.count());
      while (in_.empty() && !closed_) {
        const double left = end - emscripten_get_now();
        if (left <= 0) break;
        // Rounded up, so that the last sleep is never one of 0 ms: with 2.6 ms left it sleeps 3,
        // with 0.4 left 1, with 10 left the step of 4.
        emscripten_sleep(left < kSleepStepMs ? static_cast<unsigned>(left) + 1 : kSleepStepMs);
      }
    }
    if (in_.empty()) return false;
    message = std::move(in_.front());
    in_.pop_front();
    in_bytes_ -= message.size();
    return true;
  }

  bool closed() const { return closed_; }
  std::string close_reason() const { return reason_; }
  // The socket still delivers, but on_message throws away what comes from now on; what already
  // waits in in_ can still be received.
  void stop_reading() { deaf_ = true; }
  void drop() { close_with("the connection was dropped"); }
  size_t sent_bytes() const { return sent_bytes_; }
  // A closed socket's buffered amount need not fall to zero, so a closed link counts as idle
  // without asking. finish_sending() is thus true after a close, even if some bytes never went
  // out.
  bool idle() const {
    if (socket_ <= 0 || closed_) return true;
    unsigned long long buffered = 0;
    emscripten_websocket_get_buffered_amount(socket_, &buffered);
    return buffered == 0;
  }
  bool finish_sending(Ms timeout) {
    const double end = emscripten_get_now() + static_cast<double>(timeout.count());
    while (!closed_ && !idle() && emscripten_get_now() < end) emscripten_sleep(kSleepStepMs);
    return idle();
  }

 private:
  // closed_ is set here without waiting for the browser's close event, so that sends are refused
  // and messages dropped at once. The first reason given stands: on_close finds it set and leaves
  // it.
  void close_with(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    if (reason_.empty()) reason_ = why;
    emscripten_websocket_close(socket_, 1000, "");
  }
  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    static_cast<Impl*>(user)->opened_ = true;
    return EM_TRUE;
  }
  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* link = static_cast<Impl*>(user);
    if (link->closed_ || link->deaf_) return EM_TRUE;
    if (e->isText) {
      link->close_with("the relay sent a text message");
    } else if (e->numBytes > relay::kMaxMessage) {
      link->close_with("the relay sent a message larger than " + std::to_string(relay::kMaxMessage) + " bytes");
    } else if (link->in_bytes_ + e->numBytes > kMaxWaitingInBrowser) {
      // Exactly 72 MiB (75,497,472 bytes) may wait; one byte more closes the link. Shifting by 20
      // turns the limit back into 72 for the text.
      link->close_with("the relay sent more than " + std::to_string(kMaxWaitingInBrowser >> 20) + " MiB ahead of the game");
    } else {
      // Copied, as the event's data lasts only as long as this callback.
      link->in_.emplace_back(reinterpret_cast<const char*>(e->data), e->numBytes);
      link->in_bytes_ += e->numBytes;
    }
    return EM_TRUE;
  }
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    auto* link = static_cast<Impl*>(user);
    link->closed_ = true;
    // A socket that never opened gets no reason here: open() words that failure itself, and the
    // close event that follows an error fills the empty reason.
    if (link->reason_.empty()) link->reason_ = link->opened_ ? "the connection to the relay failed" : "";
    return EM_TRUE;
  }
  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent*, void* user) {
    auto* link = static_cast<Impl*>(user);
    link->closed_ = true;
    if (link->reason_.empty()) link->reason_ = "the relay closed the connection";
    return EM_TRUE;
  }

  RelayAddress address_;
  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  std::deque<std::string> in_;
  // in_bytes_ is the sum of the sizes in in_, so whatever adds or takes a message must change
  // both.
  size_t in_bytes_ = 0, sent_bytes_ = 0;
  bool opened_ = false, closed_ = false, deaf_ = false;
  std::string reason_;
};

RelayLink::RelayLink(RelayAddress address) : impl_(std::make_unique<Impl>(std::move(address))) {}
// Defined here because unique_ptr can delete Impl only where its type is complete.
RelayLink::~RelayLink() = default;
bool RelayLink::open(std::chrono::milliseconds timeout, std::string& error) { return impl_->open(timeout, error); }
bool RelayLink::send(std::string message, bool text) { return impl_->send(std::move(message), text); }
bool RelayLink::receive(std::string& message, std::chrono::milliseconds timeout) { return impl_->receive(message, timeout); }
bool RelayLink::closed() const { return impl_->closed(); }
std::string RelayLink::close_reason() const { return impl_->close_reason(); }
void RelayLink::stop_reading() { impl_->stop_reading(); }
void RelayLink::drop() { impl_->drop(); }
void RelayLink::gather(uint8_t, std::chrono::milliseconds) {}
void RelayLink::hurry() {}
size_t RelayLink::sent_bytes() const { return impl_->sent_bytes(); }
bool RelayLink::idle() const { return impl_->idle(); }
// The time must not be negative: as an unsigned number it would become a very long sleep.
void RelayLink::pause(std::chrono::milliseconds time) { emscripten_sleep(static_cast<unsigned>(time.count())); }
bool RelayLink::finish_sending(std::chrono::milliseconds timeout) { return impl_->finish_sending(timeout); }

}  // namespace topiary::net
