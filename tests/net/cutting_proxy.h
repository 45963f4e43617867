// A TCP forwarder on loopback between one program and the relay, that cuts
// its connection on cue and can refuse new ones for a while: a network that
// drops a link, then a partition. The cut falls inside whatever frame is on
// its way, as a real one does. Its sockets are closed on exec: a copy in
// the programs the tests start would keep a cut connection open.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace topiary::net::testing {

class CuttingProxy {
 public:
  explicit CuttingProxy(int relay_port) : relay_port_(relay_port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      throw std::runtime_error("no proxy socket");
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~CuttingProxy() {
    quit_ = true;
    thread_.join();
    for (Pair& p : pairs_) close_pair(p);
    close(listener_);
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Once: the first connection whose bytes toward the program (down) or
  // from it (up) reach the count is cut there (0: that way not watched);
  // the next `refusals` connections after the cut are closed at once.
  void cut_after(size_t down, size_t up, int refusals = 0) {
    std::lock_guard lock(mutex_);
    cut_down_ = down, cut_up_ = up, refusals_ = refusals;
  }
  int cuts() const { return cuts_; }
  int refused() const { return refused_; }
  int connections() const { return connections_; }

 private:
  struct Pair {
    int program = -1, relay = -1;
    size_t down = 0, up = 0;
  };
  // A cut is a reset, not a goodbye: nothing more reaches either end.
  static void close_pair(Pair& p, bool reset = true) {
    linger hard{1, 0};
    for (int fd : {p.program, p.relay})
      if (fd >= 0) {
        if (reset) setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
      }
    p.program = p.relay = -1;
  }
  void accept_one() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (cuts_ > 0 && refused_ < refusals_) {
      ++refused_;
      Pair p{fd, -1};
      close_pair(p);
      return;
    }
    const int up = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(relay_port_));
    if (up < 0 || connect(up, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      Pair p{fd, up};
      close_pair(p);
      return;
    }
    ++connections_;
    pairs_.push_back({fd, up});
  }
  // Forwards what one side has; false when the pair is done (`cut`: by a cut).
  bool forward(Pair& p, bool toward_program, bool& cut) {
    char buffer[4096];
    const int from = toward_program ? p.relay : p.program, to = toward_program ? p.program : p.relay;
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    {
      std::lock_guard lock(mutex_);
      size_t& count = toward_program ? p.down : p.up;
      size_t& limit = toward_program ? cut_down_ : cut_up_;
      if (limit && count + static_cast<size_t>(n) >= limit) {
        n = static_cast<ssize_t>(limit - count);
        cut = true;
        cut_down_ = cut_up_ = 0;
      }
      count += static_cast<size_t>(n);
    }
    for (ssize_t at = 0; at < n;) {
      const ssize_t w = write(to, buffer + at, static_cast<size_t>(n - at));
      if (w <= 0) return false;
      at += w;
    }
    if (cut) ++cuts_;
    return !cut;
  }
  void run() {
    while (!quit_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Pair& p : pairs_) {
        fds.push_back({p.program, POLLIN, 0});
        fds.push_back({p.relay, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (size_t i = 0; 2 * i + 2 < fds.size(); ++i) {
        Pair& p = pairs_[i];
        const short from_program = fds[1 + 2 * i].revents, from_relay = fds[2 + 2 * i].revents;
        bool ok = true, cut = false;
        if (from_relay & (POLLIN | POLLHUP | POLLERR)) ok = forward(p, true, cut);
        if (ok && (from_program & (POLLIN | POLLHUP | POLLERR))) ok = forward(p, false, cut);
        if (!ok) close_pair(p, cut);
      }
      std::erase_if(pairs_, [](const Pair& p) { return p.program < 0; });
      if (fds[0].revents & POLLIN) accept_one();
    }
  }

  int relay_port_, listener_ = -1, port_ = 0;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<int> cuts_{0}, refused_{0}, connections_{0}, refusals_{0};
  std::mutex mutex_;
  size_t cut_down_ = 0, cut_up_ = 0;
  std::vector<Pair> pairs_;  // the proxy's thread only
};

}  // namespace topiary::net::testing
