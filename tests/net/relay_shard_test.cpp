// A relay that is one shard of several behind a load balancer: the codes it
// draws are its shard's (the balancer routes a join by the code's CRC-32),
// still well formed and distinct; a bad shard is refused at the start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <set>

#include "relay_process.h"

namespace topiary::net::testing {
namespace {

unsigned crc_of(const std::string& code) {
  return static_cast<unsigned>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(code.data()), static_cast<uInt>(code.size())));
}

TEST(RelayShard, CodesAreTheShardsOwn) {
  struct Case {
    unsigned shard, shards;
  };
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 3}, Case{5, 7}, Case{63, 64}}) {
    SCOPED_TRACE(std::to_string(c.shard) + "/" + std::to_string(c.shards));
    RelayProcess relay({"--shard", std::to_string(c.shard) + "/" + std::to_string(c.shards), "--join-burst", "1000"});
    std::set<std::string> codes;
    std::vector<std::unique_ptr<Client>> hosts;
    for (int i = 0; i < 24; ++i) {
      hosts.push_back(std::make_unique<Client>(relay));
      ASSERT_TRUE(hosts.back()->send(relay::create_message()));
      const relay::ServerMessage welcome = hosts.back()->next();
      ASSERT_EQ(welcome.type, relay::kWelcome);
      EXPECT_TRUE(relay::valid_code(welcome.code)) << welcome.code;
      EXPECT_EQ(crc_of(welcome.code) % c.shards, c.shard) << welcome.code;
      codes.insert(welcome.code);
    }
    EXPECT_EQ(codes.size(), 24u);
  }
}

TEST(RelayShard, ABadShardIsRefused) {
  for (const char* shard : {"2/2", "0/0", "1", "a/2", "0/65", "-1/2", "1/2x", "/2"}) {
    // Bounded: a relay that took the shard would listen until stopped.
    const std::string command = "timeout 30 " + std::string(TOPIARY_RELAY) + " --listen 127.0.0.1:0 --shard '" + shard + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << shard;
    EXPECT_EQ(WEXITSTATUS(status), 2) << shard;
  }
}

}  // namespace
}  // namespace topiary::net::testing
