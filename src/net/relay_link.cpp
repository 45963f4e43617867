#include "net/relay_link.h"

#include <libwebsockets.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "relay/protocol.h"

namespace topiary::net {

namespace {

int link_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  (void)user;
  auto* link = static_cast<RelayLink*>(lws_context_user(lws_get_context(wsi)));
  if (!link) return 0;
  return link->on_event(wsi, static_cast<int>(reason), in, len);
}

const lws_protocols kProtocols[] = {
    {"topiary-run", link_callback, 0, 4096, 0, nullptr, relay::kMaxMessage + LWS_PRE},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

void quiet(int, const char*) {}

}  // namespace

bool parse_relay_url(const std::string& url, RelayAddress& out) {
  const std::string scheme = "ws://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string rest = url.substr(scheme.size());
  std::string path = "/";
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    path = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  std::string host = rest;
  long port = 7681;
  size_t colon = rest.rfind(':');
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    colon = rest.size() > close + 1 && rest[close + 1] == ':' ? close + 1 : std::string::npos;
    if (close + 1 != rest.size() && colon == std::string::npos) return false;
  } else if (colon != std::string::npos) {
    host = rest.substr(0, colon);
  }
  if (colon != std::string::npos) {
    char* end = nullptr;
    port = std::strtol(rest.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) return false;
  }
  if (host.empty() || host.size() > 253) return false;
  for (const char c : path + host)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  out = {host, static_cast<int>(port), path};
  return true;
}

RelayAddress room_address(const RelayAddress& relay, const std::string& code) {
  RelayAddress out = relay;
  if (out.path.empty() || out.path.back() != '/') out.path += '/';
  out.path += "room/" + code;
  return out;
}

RelayLink::RelayLink(RelayAddress address) : address_(std::move(address)) {}

RelayLink::~RelayLink() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  if (context_) lws_context_destroy(context_);
}

void RelayLink::wake() {
  if (context_) lws_cancel_service(context_);
}

bool RelayLink::open(std::chrono::milliseconds timeout, std::string& error) {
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
  if (!lws_client_connect_via_info(&connect)) {
    error = "cannot connect to the relay at " + address_.host + ":" + std::to_string(address_.port);
    return false;
  }
  thread_ = std::thread([this] { run(); });
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return opened_ || closed_; })) {
    error = "no answer from the relay at " + address_.host + ":" + std::to_string(address_.port);
    return false;
  }
  if (closed_) {
    error = "cannot connect to the relay at " + address_.host + ":" + std::to_string(address_.port) +
            (reason_.empty() ? "" : ": " + reason_);
    return false;
  }
  return true;
}

void RelayLink::run() {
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

bool RelayLink::send(std::string message, bool text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || out_bytes_ + message.size() > kMaxOutgoing) return false;
    out_bytes_ += message.size();
    out_.emplace_back(std::move(message), text);
  }
  wake();
  return true;
}

bool RelayLink::receive(std::string& message, std::chrono::milliseconds timeout) {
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

bool RelayLink::closed() const { return closed_flag_.load(); }

std::string RelayLink::close_reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void RelayLink::stop_reading() {
  {
    std::lock_guard lock(mutex_);
    deaf_ = true;
  }
  wake();
}

bool RelayLink::idle() const {
  std::lock_guard lock(mutex_);
  return out_.empty() && !writing_;
}

size_t RelayLink::sent_bytes() const {
  std::lock_guard lock(mutex_);
  return sent_bytes_;
}

int RelayLink::on_event(lws* wsi, int reason, void* in, size_t len) {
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
      if (out_.empty()) return 0;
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
      if (!out_.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
      std::lock_guard lock(mutex_);
      if (!wsi_ || closed_) return 0;
      if (!out_.empty()) lws_callback_on_writable(wsi_);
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
