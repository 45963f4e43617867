#include "net/relay_link.h"

#include <libwebsockets.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "relay/protocol.h"

namespace topiary::net {

struct RelayLink::Impl {
  explicit Impl(RelayAddress address) : address_(std::move(address)) {}
  ~Impl();
  bool open(std::chrono::milliseconds timeout, std::string& error);
  bool send(std::string message, bool text);
  bool receive(std::string& message, std::chrono::milliseconds timeout);
  bool closed() const;
  std::string close_reason() const;
  void stop_reading();
  void drop();
  void gather(uint8_t type, std::chrono::milliseconds period);
  void hurry();
  size_t sent_bytes() const;
  bool idle() const;
  // The library's callbacks, on the link's thread.
  int on_event(lws* wsi, int reason, void* in, size_t len);

 private:
  void run();
  void wake();

  RelayAddress address_;
  lws_context* context_ = nullptr;
  lws* wsi_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, bool>> out_;
  size_t out_bytes_ = 0, sent_bytes_ = 0;
  std::deque<std::string> in_;
  size_t in_bytes_ = 0;
  // in_'s length, read without the lock: the game polls at every pump, and
  // a lock and a wait there cost more than the whole pump.
  std::atomic<size_t> in_count_{0};
  std::atomic<bool> closed_flag_{false};  // closed_, the same way
  std::string rx_;
  bool writing_ = false;
  bool opened_ = false, closed_ = false, quit_ = false, paused_ = false, deaf_ = false, goodbye_ = false, drop_ = false;
  std::string reason_;
  // Gathering (see gather()): the type, its period and when the last of
  // that type went out, on the monotonic clock.
  uint8_t gather_type_ = 0;
  int64_t gather_ns_ = 0, gathered_at_ns_ = 0;
};

namespace {

int64_t monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int link_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  (void)user;
  auto* link = static_cast<RelayLink::Impl*>(lws_context_user(lws_get_context(wsi)));
  if (!link) return 0;
  return link->on_event(wsi, static_cast<int>(reason), in, len);
}

const lws_protocols kProtocols[] = {
    {"topiary-run", link_callback, 0, 4096, 0, nullptr, relay::kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void quiet(int, const char*) {}

}  // namespace


RelayLink::RelayLink(RelayAddress address) : impl_(std::make_unique<Impl>(std::move(address))) {}
RelayLink::~RelayLink() = default;
bool RelayLink::open(std::chrono::milliseconds timeout, std::string& error) { return impl_->open(timeout, error); }
bool RelayLink::send(std::string message, bool text) { return impl_->send(std::move(message), text); }
bool RelayLink::receive(std::string& message, std::chrono::milliseconds timeout) { return impl_->receive(message, timeout); }
bool RelayLink::closed() const { return impl_->closed(); }
std::string RelayLink::close_reason() const { return impl_->close_reason(); }
void RelayLink::stop_reading() { impl_->stop_reading(); }
void RelayLink::drop() { impl_->drop(); }
void RelayLink::gather(uint8_t type, std::chrono::milliseconds period) { impl_->gather(type, period); }
void RelayLink::hurry() { impl_->hurry(); }
size_t RelayLink::sent_bytes() const { return impl_->sent_bytes(); }
bool RelayLink::idle() const { return impl_->idle(); }
void RelayLink::pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }
bool RelayLink::finish_sending(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!closed() && !idle() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return idle();
}

RelayLink::Impl::~Impl() {
  {
    // A goodbye, once what waits has gone out (bounded): the relay tells a
    // member that left from one whose link was lost, and keeps the room of
    // the latter for its return.
    std::unique_lock lock(mutex_);
    if (thread_.joinable() && opened_ && !closed_) {
      goodbye_ = true;
      lock.unlock();
      wake();
      lock.lock();
      changed_.wait_for(lock, std::chrono::seconds(1), [&] { return closed_; });
    }
    quit_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  if (context_) lws_context_destroy(context_);
}

void RelayLink::Impl::wake() {
  if (context_) lws_cancel_service(context_);
}

bool RelayLink::Impl::open(std::chrono::milliseconds timeout, std::string& error) {
  lws_set_log_level(0, quiet);
  // The relay is reached at the address its URL names, never through an
  // HTTP proxy: the network library would otherwise take one from
  // http_proxy, and a relay on this machine or the next would be out of
  // reach (a package build sets it to a dead port on purpose). Once, when the
  // first link opens: the programs open it before they start other threads.
  static std::once_flag no_proxy;
  std::call_once(no_proxy, [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(name);
  });
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = kProtocols;
  info.gid = static_cast<gid_t>(-1);
  info.uid = static_cast<uid_t>(-1);
  info.user = this;
  info.connect_timeout_secs = static_cast<unsigned>(timeout.count() / 1000 + 1);
  if (address_.tls) {
    // The relay's certificate and name are checked, always: against the
    // system's CAs, or the file named for a relay of one's own.
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    if (!address_.ca_file.empty()) info.client_ssl_ca_filepath = address_.ca_file.c_str();
  }
  context_ = lws_create_context(&info);
  if (!context_) {
    error = "cannot start the network library";
    return false;
  }
  lws_client_connect_info connect{};
  connect.context = context_;
  connect.address = address_.host.c_str();
  connect.port = address_.port;
  connect.path = address_.path.c_str();
  connect.host = address_.host.c_str();
  connect.origin = address_.host.c_str();
  connect.protocol = kProtocols[0].name;
  connect.pwsi = &wsi_;
  if (address_.tls) connect.ssl_connection = LCCSCF_USE_SSL;
  if (!lws_client_connect_via_info(&connect)) {
    error = "cannot connect to the relay at " + address_.host + ":" + std::to_string(address_.port);
    return false;
  }
  {
    // The link's thread takes no signals: a stop signal belongs to the
    // program's own threads (the window's turns it into closing the window).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return opened_ || closed_; })) {
    error = "no answer from the relay at " + address_.host + ":" + std::to_string(address_.port);
    return false;
  }
  if (closed_) {
    const std::string at = address_.host + ":" + std::to_string(address_.port);
    if (address_.tls && reason_.find("SSL") != std::string::npos)
      error = "the relay at " + at + " has a certificate that cannot be trusted for that name (" + reason_ +
              "); TOPIARY_RELAY_CA may name a file of CAs that vouch for it";
    else
      error = "cannot connect to the relay at " + at + (reason_.empty() ? "" : ": " + reason_);
    return false;
  }
  return true;
}

void RelayLink::Impl::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_ || closed_) break;
    }
    if (lws_service(context_, 0) < 0) break;
  }
  std::lock_guard lock(mutex_);
  closed_ = true;
  closed_flag_ = true;
  changed_.notify_all();
}

void RelayLink::Impl::gather(uint8_t type, std::chrono::milliseconds period) {
  std::lock_guard lock(mutex_);
  gather_type_ = type;
  gather_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
}

void RelayLink::Impl::hurry() {
  {
    std::lock_guard lock(mutex_);
    gathered_at_ns_ = 0;
  }
  wake();
}

bool RelayLink::Impl::send(std::string message, bool text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || out_bytes_ + message.size() > kMaxOutgoing) return false;
    // Joined to the one before it when both are pieces of the kind gathered
    // (the one being written has left the queue already).
    if (gather_type_ && !text && !message.empty() && static_cast<uint8_t>(message[0]) == gather_type_ && !out_.empty() &&
        !out_.back().second && static_cast<uint8_t>(out_.back().first[0]) == gather_type_ &&
        out_.back().first.size() + message.size() - 1 <= relay::kMaxMessage) {
      out_bytes_ += message.size() - 1;
      out_.back().first.append(message, 1, std::string::npos);
    } else {
      out_bytes_ += message.size();
      out_.emplace_back(std::move(message), text);
    }
  }
  wake();
  return true;
}

bool RelayLink::Impl::receive(std::string& message, std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0 && in_count_.load(std::memory_order_acquire) == 0) return false;
  bool resume = false;
  {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !in_.empty() || closed_; })) return false;
    if (in_.empty()) return false;
    message = std::move(in_.front());
    in_.pop_front();
    in_count_.store(in_.size(), std::memory_order_release);
    in_bytes_ -= message.size();
    resume = paused_ && in_bytes_ < kMaxQueued / 2;
  }
  if (resume) wake();
  return true;
}

bool RelayLink::Impl::closed() const { return closed_flag_.load(); }

std::string RelayLink::Impl::close_reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void RelayLink::Impl::stop_reading() {
  {
    std::lock_guard lock(mutex_);
    deaf_ = true;
  }
  wake();
}

void RelayLink::Impl::drop() {
  {
    std::lock_guard lock(mutex_);
    drop_ = true;
  }
  wake();
}

bool RelayLink::Impl::idle() const {
  std::lock_guard lock(mutex_);
  return out_.empty() && !writing_;
}

size_t RelayLink::Impl::sent_bytes() const {
  std::lock_guard lock(mutex_);
  return sent_bytes_;
}

int RelayLink::Impl::on_event(lws* wsi, int reason, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
      std::lock_guard lock(mutex_);
      opened_ = true;
      changed_.notify_all();
      if (!out_.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
      std::lock_guard lock(mutex_);
      closed_ = true;
      closed_flag_ = true;
      if (in && len) reason_.assign(static_cast<const char*>(in), strnlen(static_cast<const char*>(in), len));
      else if (in) reason_ = static_cast<const char*>(in);
      changed_.notify_all();
      return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      std::lock_guard lock(mutex_);
      if (rx_.size() + len > relay::kMaxMessage) {
        reason_ = "the relay sent a message larger than " + std::to_string(relay::kMaxMessage) + " bytes";
        closed_ = true;
        closed_flag_ = true;
        changed_.notify_all();
        return -1;
      }
      rx_.append(static_cast<const char*>(in), len);
      if (lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0) {
        in_bytes_ += rx_.size();
        in_.push_back(std::move(rx_));
        in_count_.store(in_.size(), std::memory_order_release);
        rx_.clear();
        changed_.notify_all();
        if (in_bytes_ >= kMaxQueued && !paused_) {
          paused_ = true;
          lws_rx_flow_control(wsi, 0);
        }
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      std::unique_lock lock(mutex_);
      if (out_.empty() && goodbye_) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
        return -1;
      }
      if (out_.empty()) return 0;
      const bool gathered = gather_type_ && !out_.front().second && static_cast<uint8_t>(out_.front().first[0]) == gather_type_;
      if (gathered) {
        // Too soon after the last: what comes meanwhile joins it, and the
        // link's timer asks to write again when it is due.
        const int64_t now = monotonic_ns(), due = gathered_at_ns_ + gather_ns_;
        if (now < due) {
          lws_set_timer_usecs(wsi, static_cast<lws_usec_t>((due - now) / 1000 + 1));
          return 0;
        }
        gathered_at_ns_ = now;
      }
      auto [message, text] = std::move(out_.front());
      out_.pop_front();
      out_bytes_ -= message.size();
      writing_ = true;
      lock.unlock();
      std::string framed(LWS_PRE, '\0');
      framed += message;
      auto* start = reinterpret_cast<unsigned char*>(framed.data()) + LWS_PRE;
      if (lws_write(wsi, start, message.size(), text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY) < static_cast<int>(message.size()))
        return -1;
      lock.lock();
      writing_ = false;
      sent_bytes_ += message.size();
      if (!out_.empty() || goodbye_) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_TIMER:
      lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
      std::lock_guard lock(mutex_);
      if (!wsi_ || closed_) return 0;
      if (drop_) {
        // The peer sees the stream end with no close: a lost link.
        drop_ = false;
        ::shutdown(lws_get_socket_fd(wsi_), SHUT_RDWR);
        return 0;
      }
      if (!out_.empty() || goodbye_) lws_callback_on_writable(wsi_);
      if (deaf_) {
        lws_rx_flow_control(wsi_, 0);
      } else if (paused_ && in_bytes_ < kMaxQueued / 2) {
        paused_ = false;
        lws_rx_flow_control(wsi_, 1);
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED: {
      std::lock_guard lock(mutex_);
      closed_ = true;
      closed_flag_ = true;
      wsi_ = nullptr;
      if (reason_.empty()) reason_ = "the relay closed the connection";
      changed_.notify_all();
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace topiary::net
