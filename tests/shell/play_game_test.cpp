// Whole games played through the pointer and the keyboard, abandoning a game,
// and the end of a garden and of a game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "garden/layout.h"
#include "garden/rover.h"
#include "garden/trees.h"
#include "inspect/snapshot.h"
#include "music/notes.h"
#include "play_fixture.h"
#include "screens/play_screen.h"
#include "shell/end_garden.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "shell/startup.h"
#include "state/helpers.h"

using namespace topiary;
using test::AutoPlayed;
using test::AutoPlayer;

namespace {

// The stored layouts and the settings: what a game must never change.
struct Kept {
  explicit Kept(const Game& g)
      : x(g.LayoutX), y(g.LayoutY), r(g.LayoutR), colour(g.LayoutColour),
        settings{g.MenuChoice, g.CoinNumber, g.CoinChoice, g.TimeChoice, g.TimeLimit, g.SpeedChoice,
                 static_cast<float>(g.StepDelayMs), g.FieldCount, g.ObjectTotal} {}
  decltype(Game::LayoutX) x, y, r;
  decltype(Game::LayoutColour) colour;
  std::vector<float> settings;
};

// Success when nothing kept has changed; otherwise the first stored layout
// value and every setting that differ.
testing::AssertionResult unchanged(const Kept& before, const Game& g) {
  const Kept after(g);
  auto failure = testing::AssertionFailure();
  bool same = true;
  auto table = [&](const char* name, const auto& a, const auto& b) {
    for (size_t garden = 0; garden < a.element.size(); ++garden)
      for (size_t k = 0; k < a.element[garden].size(); ++k)
        if (a.element[garden][k] != b.element[garden][k]) {
          failure << name << "(" << garden << ", " << k << ") was " << a.element[garden][k] << ", is "
                  << b.element[garden][k] << "; ";
          same = false;
          return;
        }
  };
  table("LayoutX", before.x, after.x);
  table("LayoutY", before.y, after.y);
  table("LayoutR", before.r, after.r);
  table("LayoutColour", before.colour, after.colour);
  static const char* const names[] = {"MenuChoice", "CoinNumber", "CoinChoice",  "TimeChoice", "TimeLimit",
                                      "SpeedChoice", "StepDelayMs", "FieldCount", "ObjectTotal"};
  for (size_t i = 0; i < before.settings.size(); ++i)
    if (before.settings[i] != after.settings[i]) {
      failure << names[i] << " was " << before.settings[i] << ", is " << after.settings[i] << "; ";
      same = false;
    }
  return same ? testing::AssertionSuccess() : failure;
}

// Start-up as the program runs it, then the player takes the pointer.
void start_up(AutoPlayed& t) {
  start_up_before_menu(t.g);
  t.backend.game = &t.g;
}

bool prompt_on(const Screen& s) { return text_row_utf8(s, 22).substr(29, 16) == "* Push any key *"; }

}  // namespace

TEST(WholeGame, ThreeGardensEveryCoinFoundThenBackToTheCaller) {
  AutoPlayed t(1);
  const SoundCapture& midi = t.sound;
  start_up(t);
  const Kept before(t.g);
  ASSERT_NO_THROW(play_game(t.g));
  const Game& g = t.g;
  const auto& shots = t.backend.shots;

  EXPECT_EQ(g.SideScore(1) + g.SideScore(2), g.FieldCount * g.CoinNumber);
  EXPECT_EQ(g.SideScore(1) + g.SideScore(2), 9);
  EXPECT_EQ(g.FieldNo, 3);
  EXPECT_TRUE(unchanged(before, g));

  // Side A first; the sides alternate shot by shot, also across gardens;
  // gardens follow in order and a garden's coins stay counted.
  ASSERT_GE(shots.size(), 3u);
  EXPECT_EQ(shots[0].field, 1);
  EXPECT_EQ(shots[0].side, 1);
  EXPECT_EQ(shots[0].coins_found, 0);
  int garden_changes = 0;
  for (size_t i = 1; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(shots[i].side, shots[i - 1].side);
    if (shots[i].field != shots[i - 1].field) {
      ++garden_changes;
      EXPECT_EQ(shots[i].field, shots[i - 1].field + 1);
      EXPECT_EQ(shots[i].coins_found, 0);
      EXPECT_EQ(shots[i - 1].time_out_at, 0u);  // the last coin ended that shot at once
    } else {
      EXPECT_GE(shots[i].coins_found, shots[i - 1].coins_found);
      // Out of time: 500 ms, then the other side.
      ASSERT_NE(shots[i - 1].time_out_at, 0u);
      const uint64_t pause = shots[i].waiting_from - shots[i - 1].time_out_at;
      EXPECT_GE(pause, 500u);
      EXPECT_LE(pause, 505u);
    }
  }
  EXPECT_EQ(garden_changes, 2);
  EXPECT_EQ(shots.back().time_out_at, 0u);

  // Two prompts between gardens and one at the end, which still stands.
  EXPECT_EQ(t.backend.prompts.size(), 3u);
  EXPECT_TRUE(prompt_on(t.layer.screen));
  EXPECT_EQ(t.sound.beeps.size(), 9u);

  // Every bounce a note of the scale, each ended by its velocity-0 twin.
  ASSERT_FALSE(midi.messages.empty());
  ASSERT_EQ(midi.messages.size() % 2, 0u);
  for (size_t i = 0; i < midi.messages.size(); i += 2) {
    const uint32_t on = midi.messages[i].second, off = midi.messages[i + 1].second;
    const uint32_t key = on >> 8 & 0xFF;
    EXPECT_EQ(on, 0x7F0090u | key << 8);
    EXPECT_EQ(off, 0x90u | key << 8);
    EXPECT_TRUE(key == 60 || key == 62 || key == 64 || key == 65 || key == 67 || key == 69 || key == 71 ||
                key == 72)
        << key;
  }
  EXPECT_NE(std::find(test::notes_started(midi).begin(), test::notes_started(midi).end(), 60),
            test::notes_started(midi).end());
}

TEST(WholeGame, TheSameWithoutMidiAndWithFiveCoins) {
  AutoPlayed t;
  start_up(t);
  t.g.CoinNumber = 5;
  t.g.CoinChoice = 5;
  ASSERT_NO_THROW(play_game(t.g));
  EXPECT_EQ(t.g.MidiReady, -1);
  EXPECT_EQ(t.g.SideScore(1) + t.g.SideScore(2), 15);
  EXPECT_EQ(t.backend.prompts.size(), 3u);
}

TEST(Abandoning, TheRightButtonWhilePlacingEndsTheGameAndKeepsNothing) {
  AutoPlayed t;
  start_up(t);
  const Kept before(t.g);
  // One shot is played, the second is abandoned.
  t.backend.abandon_at_shot = 2;
  ASSERT_NO_THROW(play_game(t.g));
  ASSERT_EQ(t.backend.shots.size(), 2u);
  ASSERT_EQ(t.backend.shots.back().field, 1) << "abandoned in the first garden";
  EXPECT_LT(t.backend.elapsed() - t.backend.shots.back().waiting_from, 10u);
  EXPECT_TRUE(unchanged(before, t.g));
  EXPECT_GT(t.g.SideScore(1), 0);

  // The next game starts afresh from garden 1 with the stored layout.
  // The player lets go of the button before the menu starts the next game.
  WAIT1(t.g, 100);
  t.backend.new_game();
  t.backend.abandon_at_shot = 3;
  ASSERT_NO_THROW(play_game(t.g));
  ASSERT_EQ(t.backend.shots.size(), 3u);
  const Game& g = t.g;
  EXPECT_EQ(t.backend.shots.back().field, 1);
  EXPECT_EQ(t.backend.shots.back().side, 1);
  EXPECT_EQ(g.SideScore(1) + g.SideScore(2), 0);
  for (float k = 1; k <= 100; ++k) {
    EXPECT_EQ(g.ObjState(k), k < 6 || k > 55 ? 2 : 0) << k;
    EXPECT_EQ(g.ObjR(k), g.LayoutR(1, k)) << k;
  }
  EXPECT_TRUE(unchanged(before, g));
}

namespace {

// A finished garden by hand: coin stone 6 and stones 20 and 30 dug, stone
// 21 not; the rest out of play.
void finished_garden(Game& g, float field, bool dug) {
  g.MoverR(1) = g.RoverRadius;
  g.ObjectCount = 100;
  for (float k = 1; k <= 100; ++k) g.ObjState(k) = -1;
  const struct {
    float k, x, y, state;
  } stones[] = {{6, 150, 100, 1}, {20, 300, 100, dug ? 1.0f : 0.0f}, {30, 450, 100, dug ? 1.0f : 0.0f},
                {21, 300, 300, 0}};
  for (const auto& s : stones) {
    g.ObjX(s.k) = s.x;
    g.ObjY(s.k) = s.y;
    g.ObjR(s.k) = 10;
    g.ObjColour(s.k) = 5;
    g.ObjState(s.k) = s.state;
  }
  g.FieldNo = field;
  g.SideScore(1) = 2;
  g.SideScore(2) = 1;
  g.MoverX(1) = 200;
  g.MoverY(1) = 250;
  g.MoverActive(1) = 1;  // the shot that found the last coin
  FRESH1(g);
  KAO(g);
}

}  // namespace

TEST(EndOfGarden, PausesThenPromptsLaterBetweenGardensThanAtTheEnd) {
  struct Case {
    float field;
    bool dug;
    uint64_t prompt_after;  // 500 + 1000 + five growth steps of 300 (+ 2000)
  };
  for (const Case& c : {Case{1, true, 5000}, Case{1, false, 5000}, Case{2, true, 5000}, Case{3, true, 3000}}) {
    SCOPED_TRACE(std::to_string(c.field) + (c.dug ? " with trees" : " without trees"));
    AutoPlayed t;
    set_startup_values(t.g);
    finished_garden(t.g, c.field, c.dug);
    t.backend.game = &t.g;
    const uint64_t start = t.backend.elapsed();
    end_garden(t.g);
    ASSERT_EQ(t.backend.prompts.size(), 1u);
    const uint64_t after = t.backend.prompts[0] - start;
    EXPECT_GE(after, c.prompt_after);
    EXPECT_LE(after, c.prompt_after + 20);
    EXPECT_EQ(last_garden(t.g), c.field == 3);
    EXPECT_EQ(t.g.FieldNo, c.field);
    // The panel is up to date.
    EXPECT_EQ(text_row_utf8(t.layer.screen, 7).substr(71, 6), " A  2 ");
    EXPECT_EQ(text_row_utf8(t.layer.screen, 8).substr(71, 6), " B  1 ");
  }
}

TEST(EndOfGarden, TreesGrowOnlyInTheHolesOfStonesWithoutACoin) {
  AutoPlayed t;
  set_startup_values(t.g);
  finished_garden(t.g, 1, true);
  const Screen before = t.layer.screen;
  t.backend.game = &t.g;
  end_garden(t.g);
  const Screen& after = t.layer.screen;

  // The same garden with the rover erased and the two trees grown.
  AutoPlayed ref;
  set_startup_values(ref.g);
  finished_garden(ref.g, 1, true);
  DKAO(ref.g);
  TREE(ref.g, 20);
  TREE(ref.g, 30);
  GROW2(ref.g);
  EXPECT_TRUE(test::same_plane(ref.layer.screen, after));

  // Coin stone 6 and stone 21, never dug, look as they did.
  for (const auto& p : test::plane_difference(before, after)) {
    const bool near6 = (p.first - 150) * (p.first - 150) + (p.second - 100) * (p.second - 100) <= 12 * 12;
    const bool near21 = (p.first - 300) * (p.first - 300) + (p.second - 300) * (p.second - 300) <= 12 * 12;
    EXPECT_FALSE(near6 || near21) << p.first << "," << p.second;
  }
  EXPECT_FALSE(test::plane_difference(before, after).empty());
}
