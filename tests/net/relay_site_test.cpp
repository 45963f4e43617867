// The relay serving a site folder (--site, as ./play --serve starts it):
// the page and its files with their types, nothing outside the folder or
// off its list, requests one after another on one connection each answered
// in full, and the rooms still on WebSocket at the same port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "relay_process.h"

namespace topiary::net::testing {
namespace {

namespace fs = std::filesystem;

struct Reply {
  int status = 0;
  std::string type, body;
};

// Plain HTTP/1.1 over a socket of its own: the path goes out exactly as
// written (no client tidies it first).
class Http {
 public:
  explicit Http(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{60, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw std::runtime_error("cannot connect");
  }
  ~Http() { close(fd_); }
  // One request and its whole answer (by its length); the connection stays open.
  Reply get(const std::string& path) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
    Reply reply;
    size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return reply;  // closed without an answer: status 0
    const std::string head = buffer_.substr(0, head_end);
    buffer_.erase(0, head_end + 4);
    reply.status = std::atoi(head.c_str() + head.find(' ') + 1);
    size_t length = 0;
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    if (const size_t at = lower.find("\r\ncontent-type:"); at != std::string::npos) {
      const size_t from = head.find_first_not_of(' ', at + 15);
      reply.type = head.substr(from, head.find("\r\n", from) - from);
    }
    while (buffer_.size() < length)
      if (!more()) break;
    reply.body = buffer_.substr(0, std::min(length, buffer_.size()));
    buffer_.erase(0, reply.body.size());
    return reply;
  }

 private:
  bool more() {
    char chunk[65536];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string buffer_;
};

class RelaySite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("topiary-site-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "site" / "sub");
    write("site/topiary-run.html", "<!doctype html><title>Topiary-Run</title>");
    write("site/topiary-run.js", std::string(200000, 'j'));  // more than one read's worth
    write("site/topiary-run.wasm", std::string("\0asm", 4));
    write("site/sub/notes.txt", "notes");
    write("site/.hidden.txt", "hidden");
    write("site/tool.exe", "MZ");
    write("secret.txt", "secret");
    fs::create_symlink(dir_ / "secret.txt", dir_ / "site" / "outside.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  fs::path dir_;
};

TEST_F(RelaySite, ServesTheFolderAndNothingElse) {
  RelayProcess relay({"--site", (dir_ / "site").string()});
  struct Case {
    std::string path;
    int status;        // -1: not served, however the relay refuses it
    std::string type;  // for a file served
    std::string body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>Topiary-Run</title>"},
      {"/topiary-run.html", 200, "text/html; charset=utf-8", "<!doctype html><title>Topiary-Run</title>"},
      {"/topiary-run.html?join=34679ACD", 200, "text/html; charset=utf-8", "<!doctype html><title>Topiary-Run</title>"},
      {"/topiary-run.js", 200, "text/javascript", std::string(200000, 'j')},
      {"/topiary-run.wasm", 200, "application/wasm", std::string("\0asm", 4)},
      {"/sub/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
      // Out of the folder, or not one of its files.
      {"/../secret.txt", 404, "", ""},
      {"/sub/../../secret.txt", 404, "", ""},
      {"/%2e%2e/secret.txt", 404, "", ""},
      {"/sub/%2E%2E/%2e%2e/secret.txt", 404, "", ""},
      {"/outside.txt", 403, "", ""},
      {"/.hidden.txt", 403, "", ""},
      {"/sub/", 404, "", ""},
      {"/sub", 404, "", ""},
      {"/missing.js", 404, "", ""},
      {"/top%00iary-run.html", -1, "", ""},
      {"/a%20b.js", 403, "", ""},
      {"/" + std::string(300, 'a') + ".js", 403, "", ""},
  };
  for (const Case& c : cases) {
    Http http(relay.port());
    const Reply reply = http.get(c.path);
    if (c.status == -1) {
      EXPECT_NE(reply.status, 200) << c.path;
    } else {
      EXPECT_EQ(reply.status, c.status) << c.path;
    }
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(reply.type, c.type) << c.path;
      EXPECT_TRUE(reply.body == c.body) << c.path << ": " << reply.body.size() << " bytes";
    }
  }
  // A type off the list is not served at all.
  EXPECT_NE(Http(relay.port()).get("/tool.exe").status, 200);
  // Requests one after another on one connection, as a browser sends them:
  // each answered with its own file, in full (a refused one is answered,
  // and ends its connection).
  Http http(relay.port());
  for (int round = 0; round < 2; ++round)
    for (const std::string path : {"/sub/notes.txt", "/topiary-run.js", "/", "/topiary-run.wasm"}) {
      const Reply reply = http.get(path);
      EXPECT_EQ(reply.status, 200) << path;
      const size_t size = path == "/sub/notes.txt" ? 5 : path == "/topiary-run.js" ? 200000 : path == "/topiary-run.wasm" ? 4 : 0;
      if (size) {
        EXPECT_EQ(reply.body.size(), size) << path;
      }
    }
  EXPECT_EQ(http.get("/missing.js").status, 404);
  // The rooms on the same port.
  Client host(relay);
  host.send(relay::create_message());
  EXPECT_TRUE(relay::valid_code(host.next().code));
  EXPECT_TRUE(relay.alive());
}

TEST_F(RelaySite, WithoutASiteNothingIsServedAndABadFolderIsRefused) {
  RelayProcess relay;
  EXPECT_EQ(Http(relay.port()).get("/").status, 404);
  EXPECT_EQ(Http(relay.port()).get("/../etc/passwd").status, 404);
  const std::string command = std::string(TOPIARY_RELAY) + " --listen 127.0.0.1:0 --site " + (dir_ / "no-such-folder").string() +
                              " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string file = std::string(TOPIARY_RELAY) + " --listen 127.0.0.1:0 --site " + (dir_ / "secret.txt").string() + " >/dev/null 2>&1";
  const int file_status = std::system(file.c_str());
  EXPECT_TRUE(WIFEXITED(file_status) && WEXITSTATUS(file_status) == 2) << file_status;
}

}  // namespace
}  // namespace topiary::net::testing
