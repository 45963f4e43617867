// Whole runs of the program from start-up on, driven by the scripts in
// data/games (the same format topiary-replay reads). ./check --sanitize runs
// them under AddressSanitizer and UBSan too.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/snapshot.h"
#include "hosts/headless/headless.h"
#include "hosts/headless/sound_capture.h"
#include "machine/layer.h"
#include "runner/script_runner.h"
#include "shell/program.h"
#include "state/state.h"

using namespace topiary;

namespace {

constexpr uint64_t kBound = 120'000;  // far past the end of every script

std::string read_script(const std::string& name) {
  std::ifstream in(std::string(TOPIARY_TEST_DATA) + "/games/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A run of one script through the runner; run() fails the test if the
// program ended before a check's time, so no check is silently skipped.
struct ScriptedRun {
  explicit ScriptedRun(const std::string& name) : runner(options()), backend(runner.backend) {
    const std::string script = read_script(name);
    EXPECT_FALSE(script.empty()) << name;
    runner.load(read_replay_script(script), [](const ReplayStep&, Game&) {});
  }
  static HeadlessOptions options() {
    HeadlessOptions o;
    o.end_ms = kBound;
    return o;
  }
  // Runs `look` on the game at virtual time `at_ms`.
  void at(uint64_t at_ms, std::function<void(const Game&)> look) {
    runner.at(at_ms, [look](Game& g) { look(g); });
  }
  int run() {
    const int status = runner.run(nullptr, nullptr, started);
    for (const ScriptRunner::Missed& m : runner.not_reached())
      ADD_FAILURE() << "the check at " << m.at << " ms never ran: the program ended at " << backend.elapsed();
    return status;
  }

  ScriptRunner runner;
  HeadlessBackend& backend;
  // Sees the game before the program starts.
  ScriptRunner::Look started;
};

bool menu_shown(const Screen& s) { return text_row_utf8(s, 3).find("メ ニ ュ") != std::string::npos; }
// The score panel: a garden is being played.
bool garden_shown(const Screen& s) { return text_row_utf8(s, 7).substr(71, 3) == " A "; }

}  // namespace

TEST(ScriptedRuns, EverySettingOfTheMenuThenEnd) {
  ScriptedRun r("menus.script");
  r.at(10400, [](const Game& g) {
    EXPECT_EQ(g.CoinNumber, 5);
    EXPECT_EQ(g.CoinChoice, 5);
    EXPECT_EQ(g.TimeChoice, 2);
    EXPECT_EQ(g.TimeLimit, 200);
    EXPECT_EQ(g.SpeedChoice, 1);
    EXPECT_EQ(g.StepDelayMs, 2);
    EXPECT_EQ(g.MenuChoice, 5);  // the menu reopened on the item just used
  });
  EXPECT_EQ(r.run(), 0);
  // End, taken at 10600, ended it.
  EXPECT_GE(r.backend.elapsed(), 10'600u);
  EXPECT_LT(r.backend.elapsed(), 10'700u);
}

TEST(ScriptedRuns, GamesGivenUpReturnToTheMenuWithTheLayoutsKept) {
  ScriptedRun r("abandon.script");
  decltype(Game::LayoutX) layout_before;
  r.at(5900, [&](const Game& g) { layout_before = g.LayoutX; });
  // Two games, each started with Enter and given up with the right button.
  for (uint64_t playing : {6150u, 6650u}) {
    r.at(playing, [playing](const Game& g) {
      EXPECT_TRUE(garden_shown(g.io.screen)) << "no garden at " << playing;
      EXPECT_EQ(g.FieldNo, 1);
      EXPECT_FALSE(menu_shown(g.io.screen));
    });
  }
  r.at(6450, [](const Game& g) { EXPECT_TRUE(menu_shown(g.io.screen)) << "the first game was not given up"; });
  r.at(7000, [&](const Game& g) {
    EXPECT_TRUE(menu_shown(g.io.screen));
    EXPECT_EQ(g.LayoutX.element, layout_before.element);
    EXPECT_EQ(g.MoverActive(1), 0);  // no shot was launched
  });
  EXPECT_EQ(r.run(), 0);
  // End, taken at 7200, ended it.
  EXPECT_GE(r.backend.elapsed(), 7'200u);
  EXPECT_LT(r.backend.elapsed(), 7'300u);
}

TEST(ScriptedRuns, ClosingTheWindowMidShotEndsTheProgramCleanly) {
  ScriptedRun r("close_mid_shot.script");
  bool rolling = false;
  r.at(8990, [&](const Game& g) { rolling = g.MoverActive(1) == 1 && g.ShotClock > 0; });
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(rolling);
  EXPECT_LT(r.backend.elapsed(), 9'100u);
}

TEST(ScriptedRuns, CtrlCPausesAndThenEndsInTheMenuAndInAShot) {
  struct Case {
    const char* script;
    uint64_t key_at;  // the key that ends the pause
  };
  for (const Case& c : {Case{"break_in_menu.script", 6600}, Case{"break_in_shot.script", 31000}}) {
    SCOPED_TRACE(c.script);
    ScriptedRun r(c.script);
    bool paused = false;
    r.at(c.key_at - 10, [&](const Game& g) {
      for (int row = 0; row < Screen::kRows; ++row)
        paused = paused || text_row_utf8(g.io.screen, row).find("中断しました (Break in the menu)") != std::string::npos;
    });
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(paused) << "no pause naming the menu, where the break took effect";
    // It waited for the key after the pause, and ended at that key.
    EXPECT_GE(r.backend.elapsed(), c.key_at);
    EXPECT_LT(r.backend.elapsed(), c.key_at + 100);
  }
}

// The break's place in the player's words, wherever the game is; and the
// result of a whole game, given to what is around the game once it ends.
TEST(ScriptedRuns, ThePlaceFollowsThePlayerAndAWholeGameAnnouncesItsResult) {
  ScriptedRun r("whole_game.script");
  std::vector<std::string> announced;
  r.started = [&](Game& g) { g.io.on_result([&](const std::string& text) { announced.push_back(text); }); };
  struct Place {
    uint64_t at_ms;
    const char* place;
  };
  for (const Place& p : {Place{3000, "in the title"}, Place{7000, "in the menu, Gold Coin Number"},
                         Place{8350, "in the menu, Animation Speed"}, Place{8900, "in the menu"},
                         Place{11000, "in garden 1"}, Place{19990, "at the end of garden 1"},
                         Place{23000, "in garden 2"}, Place{35000, "in garden 3"},
                         Place{43990, "at the end of the game"}, Place{46000, "in the menu"}})
    r.at(p.at_ms, [p](const Game& g) { EXPECT_EQ(g.io.place(), p.place) << "at " << p.at_ms << " ms"; });
  std::string expected;
  r.at(43990, [&](const Game& g) {
    const int a = static_cast<int>(g.SideScore(1)), b = static_cast<int>(g.SideScore(2));
    ASSERT_EQ(a + b, 3) << "one coin a garden";
    expected = std::string(a > b ? "Side A" : "Side B") + " won the game, " + std::to_string(std::max(a, b)) +
               (std::max(a, b) == 1 ? " coin" : " coins") + " to " + std::to_string(std::min(a, b)) + ".";
  });
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(announced, (std::vector<std::string>{"", expected})) << "once when the game starts, once at its end";
}

// A check scheduled after the program has ended is a failure, not a pass.
TEST(ScriptedRuns, ACheckPastTheEndOfTheRunFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedRun r("abandon.script");
        r.at(50'000, [](const Game&) {});
        r.run();
      },
      "the check at 50000 ms never ran");
}
