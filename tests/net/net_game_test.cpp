// Whole games between headless copies through a relay on loopback: the
// host plays side A from a script, the guest side B from its turns; every
// copy must end with the host's state and picture, and so must the host's
// journal replayed alone.
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "cutting_proxy.h"
#include "hosts/journal/format.h"
#include "relay_process.h"
#include "shell/program.h"

namespace topiary::net::testing {
namespace {

namespace fs = std::filesystem;

using child::Process;
using child::read_all;

class NetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("topiary-net-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  fs::path at(const std::string& name) const { return dir_ / name; }
  std::string data(const std::string& name) const { return std::string(TOPIARY_TEST_DATA) + "/games/" + name; }

  std::unique_ptr<Process> host(const RelayProcess& relay, std::vector<std::string> extra = {}) { return host(relay.url(), extra); }
  std::unique_ptr<Process> host(const std::string& url, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {TOPIARY_NET, "--relay", url, "--host", "--script", data("net_host.script"),
                                     "--journal", at("host.tj"), "--final-shot", at("host.png"), "--final-state", at("host.json"),
                                     "--patience", "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(args, at("host.out"), at("host.err"));
  }
  // The host's room code, once it has printed it.
  std::string code_of(Process& host) {
    std::string code;
    EXPECT_TRUE(wait_for([&] {
      const std::string out = host.out();
      const size_t at = out.find("room ");
      const size_t end = out.find('\n', at);
      if (at == std::string::npos || end == std::string::npos) return false;
      code = out.substr(at + 5, end - at - 5);
      return true;
    }, 30s)) << host.err();
    return code;
  }
  std::unique_ptr<Process> copy(const RelayProcess& relay, const std::string& role, const std::string& code,
                                const std::string& name, std::vector<std::string> extra = {}) {
    return copy(relay.url(), role, code, name, extra);
  }
  std::unique_ptr<Process> copy(const std::string& url, const std::string& role, const std::string& code,
                                const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {TOPIARY_NET, "--relay", url, "--" + role, code, "--journal", at(name + ".tj"),
                                     "--final-shot", at(name + ".png"), "--final-state", at(name + ".json"), "--patience", "60"};
    if (role == "join") args.insert(args.end(), {"--turns", data("net_guest.turns")});
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(args, at(name + ".out"), at(name + ".err"));
  }
  // NAME's journal replayed alone: its picture and its state.
  void replay_alone(const std::string& name = "host") {
    Process replay({TOPIARY_REPLAY, "--journal", at(name + ".tj"), "--final-shot", at("replay.png"), "--final-state", at("replay.json")},
                   at("replay.out"), at("replay.err"));
    ASSERT_EQ(replay.wait(), 0) << replay.err();
  }
  // NAME's journal replayed alone ends with NAME's picture and state.
  void expect_replay_ends_as(const std::string& name) {
    replay_alone(name);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(read_all(at("replay.png")) == read_all(at(name + ".png"))) << name << "'s journal replayed: its picture";
    EXPECT_TRUE(game_part(read_all(at("replay.json"))) == nlohmann::json::parse(read_all(at(name + ".json"))))
        << name << "'s journal replayed: its state";
  }
  // The game's part of a replay's state dump (it also has the clock, beeps and notes).
  nlohmann::json game_part(const std::string& dump) {
    nlohmann::json d = nlohmann::json::parse(dump);
    for (const char* key : {"beeps", "clock_ms", "midi"}) d.erase(key);
    return d;
  }
  void expect_same_as_host(const std::string& name) {
    EXPECT_TRUE(read_all(at(name + ".png")) == read_all(at("host.png"))) << name << "'s picture";
    EXPECT_TRUE(read_all(at(name + ".json")) == read_all(at("host.json"))) << name << "'s state";
  }

  fs::path dir_;
};

TEST_F(NetGame, HostAndGuestPlayAWholeGameAndALateWatcherCatchesUp) {
  RelayProcess relay;
  // The host waits at shot 3 for a watcher, who then has two shots to catch up on.
  auto h = host(relay, {"--hold-at-shot", "3"});
  const std::string code = code_of(*h);
  ASSERT_TRUE(relay::valid_code(code)) << code;
  auto guest = copy(relay, "join", code, "guest");
  ASSERT_TRUE(wait_for([&] { return relay.log_text().find("dropped") != std::string::npos || h->err().find("guest has joined") != std::string::npos; }));
  auto watcher = copy(relay, "watch", code, "watcher");
  ASSERT_EQ(h->wait(), 0) << h->err();
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  ASSERT_EQ(watcher->wait(), 0) << watcher->err();

  // The guest's turn was played: side B scored in garden 1, side A in the other two.
  const std::string state = read_all(at("host.json"));
  EXPECT_NE(state.find("\"SideScore\": [0.0,2.0,1.0]"), std::string::npos);
  expect_same_as_host("guest");
  expect_same_as_host("watcher");
  EXPECT_TRUE(read_all(at("guest.tj")) == read_all(at("host.tj")));
  EXPECT_TRUE(read_all(at("watcher.tj")) == read_all(at("host.tj")));
  expect_replay_ends_as("host");
}

// A guest's press and the first move of its drag that come in the same
// moment (one message, no time between them) still launch from where the
// press was: the move is not fed before the game has read the press.
TEST_F(NetGame, AGuestsDragThatComesAtOnceStillLaunches) {
  {
    std::ofstream turns(at("quick.turns"));
    turns << "0 turn\n0 move 405 43\n50 down left\n100 up left\n1300 down left\n1300 move 381 33\n1400 up left\n";
  }
  RelayProcess relay;
  auto h = host(relay);
  const std::string code = code_of(*h);
  auto guest = copy(relay, "join", code, "guest", {"--turns", at("quick.turns")});
  ASSERT_EQ(h->wait(), 0) << h->err();
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  EXPECT_NE(read_all(at("host.json")).find("\"SideScore\": [0.0,2.0,1.0]"), std::string::npos);
  expect_same_as_host("guest");
}

// Each member on a link of its own that drops once mid-game (the cut falls
// inside a frame); some links are then refused for a while, as in a
// partition. The member comes back by itself with its seat's token, takes
// the journal from where its copy stands, and every copy ends as the host.
TEST_F(NetGame, ALostLinkComesBackAndTheGameEndsTheSame) {
  struct Case {
    const char* what;
    const char* cut;      // whose link drops
    size_t down, up;      // after this many bytes toward it, or from it
    int refusals;         // new connections refused before it may come back
  };
  // The journal is some 950 bytes: these fall in the middle of the game.
  const Case cases[] = {
      {"the host's link", "host", 0, 700, 0},
      {"the guest's link", "guest", 520, 0, 0},
      {"a watcher's link", "watcher", 520, 0, 0},
      {"the host's link", "host", 0, 700, 0},
      {"the guest's link, then a partition", "guest", 520, 0, 2},
      {"the host's link, then a partition", "host", 0, 700, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    RelayProcess relay;
    CuttingProxy host_link(relay.port()), guest_link(relay.port()), watcher_link(relay.port());
    CuttingProxy& cut = std::string(c.cut) == "host" ? host_link : std::string(c.cut) == "guest" ? guest_link : watcher_link;
    cut.cut_after(c.down, c.up, c.refusals);
    // The watcher is there from the start, so that the cut falls in its game too.
    auto h = host(host_link.url(), {"--hold-at-shot", "1"});
    const std::string code = code_of(*h);
    auto watcher = copy(watcher_link.url(), "watch", code, "watcher");
    auto guest = copy(guest_link.url(), "join", code, "guest");
    ASSERT_EQ(h->wait(), 0) << h->err() << relay.log_text() << cut.cuts() << " cuts";
    ASSERT_EQ(guest->wait(), 0) << guest->err();
    ASSERT_EQ(watcher->wait(), 0) << watcher->err();
    EXPECT_EQ(cut.cuts(), 1);
    EXPECT_EQ(cut.refused(), c.refusals);
    EXPECT_EQ(cut.connections(), 2) << "one link, and the one it came back on";
    const std::string err = std::string(c.cut) == "host" ? h->err() : std::string(c.cut) == "guest" ? guest->err() : watcher->err();
    EXPECT_NE(err.find("lost the relay"), std::string::npos) << err;
    EXPECT_NE(err.find("back in the room"), std::string::npos) << err;
    // The guest's turn reached the host across the drop.
    EXPECT_NE(read_all(at("host.json")).find("\"SideScore\": [0.0,2.0,1.0]"), std::string::npos);
    expect_same_as_host("guest");
    expect_same_as_host("watcher");
    EXPECT_TRUE(read_all(at("guest.tj")) == read_all(at("host.tj")));
    EXPECT_TRUE(read_all(at("watcher.tj")) == read_all(at("host.tj")));
    replay_alone();
    EXPECT_TRUE(read_all(at("replay.png")) == read_all(at("host.png")));
  }
}

// The guest's move made while its own link is down is kept and goes to the
// host once the link is back: the turn is played, not waited for in vain.
TEST_F(NetGame, AMoveMadeWhileTheGuestsLinkIsDownGoesOnceItIsBack) {
  RelayProcess relay;
  auto h = host(relay);
  const std::string code = code_of(*h);
  auto guest = copy(relay, "join", code, "guest", {"--drop-link-at-turn", "1"});
  ASSERT_EQ(h->wait(), 0) << h->err() << relay.log_text();
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  EXPECT_NE(guest->err().find("lost the relay"), std::string::npos) << guest->err();
  EXPECT_NE(guest->err().find("back in the room"), std::string::npos) << guest->err();
  EXPECT_NE(read_all(at("host.json")).find("\"SideScore\": [0.0,2.0,1.0]"), std::string::npos);
  expect_same_as_host("guest");
  EXPECT_TRUE(read_all(at("guest.tj")) == read_all(at("host.tj")));
  replay_alone();
  EXPECT_TRUE(read_all(at("replay.png")) == read_all(at("host.png")));
}

// Tries are bounded: a link that never comes back ends the copy in one line.
TEST_F(NetGame, ACopyThatCannotComeBackGivesUpInOneLine) {
  RelayProcess relay;
  CuttingProxy watcher_link(relay.port());
  watcher_link.cut_after(520, 0, 1000);
  auto h = host(relay);
  const std::string code = code_of(*h);
  auto watcher = copy(watcher_link.url(), "watch", code, "watcher", {"--rejoin-tries", "3"});
  auto guest = copy(relay, "join", code, "guest");
  EXPECT_EQ(watcher->wait(), 1) << watcher->err();
  EXPECT_EQ(watcher_link.refused(), 3);
  EXPECT_NE(watcher->err().find("could not come back to the room"), std::string::npos) << watcher->err();
  EXPECT_EQ(watcher->err().find("journal stopped"), std::string::npos) << watcher->err();
  // The others play on.
  ASSERT_EQ(h->wait(), 0) << h->err();
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  expect_same_as_host("guest");
}

// The host leaves for good mid-game (killed while it holds at shot 2): the
// guest takes the game over where its copy stands and goes on as its host;
// a watcher who comes afterwards follows the whole game, the old host's
// part and the new host's, and the room's one journal replays alone to the
// same end.
TEST_F(NetGame, TheGuestTakesOverFromAHostGoneForGood) {
  RelayProcess relay({"--takeover-seconds", "1"});
  auto h = host(relay, {"--hold-at-shot", "2"});
  const std::string code = code_of(*h);
  auto guest = copy(relay, "join", code, "guest", {"--take-over", "1", "--until", "90000"});
  ASSERT_TRUE(wait_for([&] { return h->err().find("holding at shot 2") != std::string::npos; }, 60s)) << h->err();
  h.reset();  // killed: its link lost, no goodbye
  ASSERT_TRUE(wait_for([&] { return guest->err().find("took the game over") != std::string::npos; }, 60s)) << guest->err();
  auto watcher = copy(relay, "watch", code, "watcher");
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  ASSERT_EQ(watcher->wait(), 0) << watcher->err();
  // Its own take over is not told as the host coming back.
  EXPECT_EQ(guest->err().find("the host is back"), std::string::npos) << guest->err();
  EXPECT_NE(relay.log_text().find("the guest took over the host's seat"), std::string::npos) << relay.log_text();
  EXPECT_TRUE(read_all(at("watcher.png")) == read_all(at("guest.png")));
  EXPECT_TRUE(read_all(at("watcher.json")) == read_all(at("guest.json")));
  EXPECT_TRUE(read_all(at("watcher.tj")) == read_all(at("guest.tj")));
  // The journal went on past where the old host stopped.
  EXPECT_GT(fs::file_size(at("guest.tj")), fs::file_size(at("host.tj")));
  expect_replay_ends_as("guest");
}

// A host gone before the game asked it anything (its journal holds only
// its header): the guest takes over at the game's first question, the
// sound device's, so that question and the next ones are answered by the
// guest's own machine and written in the journal that goes on. Answered
// from the old journal instead, the game would find no device, and the
// journal would miss the answer its replay asks for.
TEST_F(NetGame, AGuestThatTakesOverAsksItsOwnSoundDevice) {
  RelayProcess relay({"--takeover-seconds", "1"});
  std::string code;
  std::unique_ptr<Process> guest;
  {
    Client gone(relay);
    gone.send(relay::create_message());
    code = gone.next().code;
    journal::Header header;
    header.program = kProgramVersion;
    header.clock_origin = 5000;
    const std::string bytes = journal::header_bytes(header);
    gone.send(relay::piece_message(relay::kJournal, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    guest = copy(relay, "join", code, "guest", {"--take-over", "1", "--until", "30000"});
    ASSERT_TRUE(wait_for([&] {
      relay::ServerMessage m;
      std::string b;
      gone.next(m, b, 50ms);
      return gone.members.guest != 0;
    }, 30s)) << guest->err();
  }  // the host leaves
  ASSERT_TRUE(wait_for([&] { return guest->err().find("took the game over") != std::string::npos; }, 60s)) << guest->err();
  auto watcher = copy(relay, "watch", code, "watcher");
  ASSERT_EQ(guest->wait(), 0) << guest->err();
  ASSERT_EQ(watcher->wait(), 0) << watcher->err();
  // topiary-net's machine has one MIDI device.
  EXPECT_EQ(nlohmann::json::parse(read_all(at("guest.json")))["MidiReady"], 1) << read_all(at("guest.json"));
  EXPECT_TRUE(read_all(at("watcher.json")) == read_all(at("guest.json")));
  EXPECT_TRUE(read_all(at("watcher.tj")) == read_all(at("guest.tj")));
  expect_replay_ends_as("guest");
}

TEST_F(NetGame, APlantedDesyncIsCaughtAtItsShot) {
  RelayProcess relay;
  auto h = host(relay);
  const std::string code = code_of(*h);
  auto guest = copy(relay, "join", code, "guest", {"--plant-desync", "2"});
  EXPECT_EQ(guest->wait(), 4) << guest->err();
  EXPECT_NE(guest->err().find("out of step with the host at shot 2"), std::string::npos) << guest->err();
  // The host hears the guest's hash and stops too, both journals kept.
  EXPECT_EQ(h->wait(), 4) << h->err();
  EXPECT_NE(h->err().find("the guest is out of step with the host at shot 2"), std::string::npos) << h->err();
  EXPECT_GT(fs::file_size(at("host.tj")), 0u);
  EXPECT_GT(fs::file_size(at("guest.tj")), 0u);
}

TEST_F(NetGame, HostileClientsLeaveAnotherRoomsGameUndisturbed) {
  RelayProcess relay({"--messages-per-second", "300", "--stall-seconds", "2", "--join-burst", "1000"});
  std::atomic<bool> game_over{false};
  std::atomic<int> rounds{0};
  // Beside the game: junk, oversized frames, floods and a member that never
  // reads, in a room of their own, again and again until the game is over.
  std::thread hostile([&] {
    Client deaf_host(relay), deaf(relay);
    deaf_host.send(relay::create_message());
    const std::string code = deaf_host.next().code;
    deaf.send(relay::join_message(relay::Seat::watcher, code, nullptr));
    deaf.link().stop_reading();
    const std::string big(60000, 'b');
    for (int round = 0; round < 200 && !game_over; ++round, ++rounds) {
      Client junk(relay), oversized(relay), flood(relay);
      junk.link().send(std::string("\x42 junk", 6));
      junk.link().send("text", true);
      oversized.send(std::string(relay::kMaxMessage + 1, '\x03'));
      flood.send(relay::create_message());
      for (int i = 0; i < 1000 && !flood.link().closed(); ++i) flood.send(relay::hash_message(1, 2));
      for (int i = 0; i < 20; ++i) deaf_host.send(relay::piece_message(relay::kJournal, reinterpret_cast<const uint8_t*>(big.data()), big.size()));
      wait_for([&] { return junk.link().closed() && oversized.link().closed() && flood.link().closed(); });
    }
  });
  auto h = host(relay);
  const std::string code = code_of(*h);
  auto guest = copy(relay, "join", code, "guest");
  const int host_status = h->wait(), guest_status = guest->wait();
  game_over = true;
  hostile.join();
  ASSERT_EQ(host_status, 0) << h->err();
  ASSERT_EQ(guest_status, 0) << guest->err();
  EXPECT_GT(rounds.load(), 0);
  expect_same_as_host("guest");
  replay_alone();
  EXPECT_TRUE(read_all(at("replay.png")) == read_all(at("host.png")));
  EXPECT_TRUE(relay.alive());
  const std::string log = relay.log_text();
  EXPECT_NE(log.find("too many messages"), std::string::npos);
  EXPECT_NE(log.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace topiary::net::testing
