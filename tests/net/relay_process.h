// A relay of the tests' own on a free loopback port: started, read for its
// port, stopped at the end. Its stderr goes to a file the tests can read.
#pragma once
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/relay_link.h"
#include "relay/protocol.h"

namespace topiary::net::testing {

using namespace std::chrono_literals;

class RelayProcess {
 public:
  explicit RelayProcess(std::vector<std::string> options = {}) {
    char name[] = "/tmp/topiary-relay-log-XXXXXX";
    const int log = mkstemp(name);
    if (log < 0) throw std::runtime_error("no log file");
    log_path_ = name;
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies leaves no relay behind.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      dup2(log, 2);
      std::vector<std::string> args = {TOPIARY_RELAY, "--listen", "127.0.0.1:0"};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(log);
    std::FILE* in = fdopen(out[0], "r");
    char line[200] = "";
    if (!std::fgets(line, sizeof line, in)) throw std::runtime_error("the relay did not start: " + log_text());
    std::fclose(in);
    const std::string text = line;
    const size_t colon = text.rfind(':');
    if (text.rfind("listening on ", 0) != 0 || colon == std::string::npos) throw std::runtime_error("the relay said " + text);
    port_ = std::stoi(text.substr(colon + 1));
  }
  ~RelayProcess() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::remove(log_path_.c_str());
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
  RelayAddress address() const { return {"127.0.0.1", port_, "/", false, {}}; }
  std::string log_text() const {
    std::ifstream in(log_path_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Still running (not crashed).
  bool alive() const {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_path_;
};

// Waits for `condition`, checking every few ms, up to `limit`.
inline bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A client of the relay with the protocol's messages parsed.
class Client {
 public:
  explicit Client(const RelayProcess& relay) : link_(std::make_unique<RelayLink>(relay.address())) {
    std::string error;
    if (!link_->open(10s, error)) throw std::runtime_error(error);
  }
  RelayLink& link() { return *link_; }
  bool send(const std::string& message) { return link_->send(message); }

  // The next message that is not a members message; false when none came
  // in `limit` (or it did not parse, said in `error`).
  bool next(relay::ServerMessage& out, std::string& bytes, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now > end) return false;
      if (!link_->receive(bytes, std::chrono::duration_cast<std::chrono::milliseconds>(end - now))) return false;
      const std::string bad = relay::parse_server(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
      if (!bad.empty()) throw std::runtime_error("the relay sent " + bad);
      if (out.type == relay::kMembers) {
        members = out;
        continue;
      }
      return true;
    }
  }
  relay::ServerMessage next(std::chrono::milliseconds limit = 20s) {
    relay::ServerMessage m;
    if (!next(m, last_, limit)) throw std::runtime_error("no message from the relay");
    return m;
  }
  // The bye that ends the connection: its reason.
  relay::Reason bye(std::chrono::milliseconds limit = 20s) {
    for (;;) {
      relay::ServerMessage m = next(limit);
      if (m.type == relay::kBye) return m.reason;
    }
  }
  relay::ServerMessage members{};

 private:
  std::unique_ptr<RelayLink> link_;
  std::string last_;
};

}  // namespace topiary::net::testing
