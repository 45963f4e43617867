// Simulation steps and shots on hand-made gardens: what a bounce does to the
// object, the notes, the digging, the step order and the shot's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "garden/holes.h"
#include "garden/layout.h"
#include "garden/rover.h"
#include "garden/objects.h"
#include "inspect/snapshot.h"
#include "play_fixture.h"
#include "screens/play_screen.h"
#include "garden/contacts.h"
#include "shell/game_start.h"
#include "shell/play.h"
#include "state/helpers.h"

using namespace topiary;
using test::HandMadeGarden;
using test::notes_started;

namespace {

// The response half of a step to what the rover touches where it stands.
bool respond_now(Game& g) {
  // find_contacts comes first because step_after_wait responds to the contacts it recorded.
  // Nothing moves the rover between the two calls, so a test sees the bounce from exactly the
  // place it set.
  find_contacts(g);
  bool complete = false;
  step_after_wait(g, complete);
  return complete;
}

std::string text(const Screen& s, int row, int from, int n) {
  // `from` and `n` count UTF-8 bytes, so `from` equals the screen column only while everything to
  // its left in the row takes one byte per character.
  return text_row_utf8(s, row).substr(static_cast<size_t>(from), static_cast<size_t>(n));
}

}  // namespace

TEST(Digging, ADugStoneBouncesWithoutYielding) {
  HandMadeGarden t;
  Game& g = t.g;
  // The centres are 15 apart, close enough to touch at once; the last argument is the object's
  // state, here 1 for dug.
  t.put(6, 315, 200, 10, 1);  // a coin stone, already dug
  t.rover(300, 200, 20, 0);
  const uint64_t before = t.h.backend.elapsed();
  EXPECT_FALSE(respond_now(g));
  EXPECT_EQ(g.MoverVX(1), -20);
  EXPECT_EQ(g.ObjState(6), 1);
  EXPECT_EQ(g.SideScore(1) + g.SideScore(2), 0);
  EXPECT_EQ(g.CoinsThisField, 0);
  EXPECT_TRUE(t.h.sound.beeps.empty());
  EXPECT_LT(t.h.backend.elapsed() - before, 10u);  // no digging pause
}

TEST(Digging, ACoinStoneCountsForTheSideWhoseShotItIs) {
  HandMadeGarden t;
  Game& g = t.g;
  g.Side = 2;
  // The two scores start different and above zero, so a coin credited to the wrong side, or a
  // score set instead of raised, would show.
  g.SideScore(1) = 3;
  g.SideScore(2) = 4;
  // With three coins the coin stones are 6, 7 and 8. Only one has been found after this hit, so
  // the garden is not complete.
  g.CoinNumber = 3;
  t.put(8, 315, 200, 10, 0);  // the last of the three coin stones
  t.rover(300, 200, 20, 0);
  const uint64_t before = t.h.backend.elapsed();
  EXPECT_FALSE(respond_now(g));
  EXPECT_EQ(g.ObjState(8), 1);
  EXPECT_EQ(g.CoinsThisField, 1);
  EXPECT_EQ(g.SideScore(1), 3);
  EXPECT_EQ(g.SideScore(2), 5);
  EXPECT_EQ(g.MoverVX(1), -20);
  // The panel's counts, the gold coin, and the beep after the 400 ms pause.
  const Screen& s = t.h.layer.screen;
  EXPECT_EQ(text(s, 7, 74, 2), " 3");
  EXPECT_EQ(text(s, 8, 74, 2), " 5");
  EXPECT_EQ(s.palette[12], rgb(215, 215, 0));
  HandMadeGarden ref;
  ref.put(8, 315, 200, 10, 0);
  // TAKARA alone paints the reference, so equal planes mean the hit drew the coin and nothing
  // else.
  TAKARA(ref.g, 8);
  EXPECT_TRUE(test::same_plane(ref.h.layer.screen, s));
  // Two blank planes would also be equal; this makes sure that something was drawn.
  EXPECT_FALSE(test::plane_difference(Screen{}, s).empty());
  ASSERT_EQ(t.h.sound.beeps.size(), 1u);
  EXPECT_GT(t.h.sound.beeps[0] - before, 400u);
}

TEST(Digging, AStoneWithoutACoinLeavesAHole) {
  HandMadeGarden t;
  Game& g = t.g;
  t.put(30, 315, 200, 10, 0);
  t.rover(300, 200, 20, 0);
  // The hole is drawn over a painted garden, so the reference has to go through the same FRESH1
  // before ANA.
  FRESH1(g);
  const uint64_t before = t.h.backend.elapsed();
  EXPECT_FALSE(respond_now(g));
  EXPECT_EQ(g.ObjState(30), 1);
  EXPECT_EQ(g.SideScore(1) + g.SideScore(2) + g.CoinsThisField, 0);
  EXPECT_TRUE(t.h.sound.beeps.empty());
  // The digging pause is spent on an empty stone too; only the beep and the score are missing.
  EXPECT_GT(t.h.backend.elapsed() - before, 400u);
  // The hole as ANA draws it.
  HandMadeGarden ref;
  ref.put(30, 315, 200, 10, 0);
  FRESH1(ref.g);
  ANA(ref.g, 30);
  EXPECT_TRUE(test::same_plane(ref.h.layer.screen, t.h.layer.screen));
}

TEST(Digging, TheLastCoinCompletesTheGarden) {
  HandMadeGarden t;
  Game& g = t.g;
  // One of two coins is already found, so stone 7 brings the count to 2 and the step must report
  // completion.
  g.CoinNumber = 2;
  g.CoinsThisField = 1;
  t.put(7, 315, 200, 10, 0);
  t.rover(300, 200, 20, 0);
  EXPECT_TRUE(respond_now(g));
  EXPECT_EQ(g.CoinsThisField, 2);
}

TEST(Snow, APatchOfRadius14NeedsTwoHitsAndThenTakesNoPart) {
  HandMadeGarden t;
  Game& g = t.g;
  // A hit on a patch of radius 14 only shrinks it to 10; the next hit melts it, which sets its
  // state to -1.
  t.put(56, 320, 200, 14, 2);
  t.rover(300, 200, 20, 0);
  respond_now(g);
  EXPECT_EQ(g.ObjR(56), 10);
  EXPECT_EQ(g.ObjState(56), 2);
  EXPECT_EQ(g.MoverVX(1), -20);
  // The rover is set anew because the bounce turned it round, and 2 px closer because the patch is
  // now smaller: 18 between the centres instead of 20.
  t.rover(302, 200, 20, 0);
  respond_now(g);
  EXPECT_EQ(g.ObjState(56), -1);
  // Melted: the rover runs through where it lay.
  t.rover(315, 200, 20, 0);
  respond_now(g);
  // The rover stands 5 px from the old centre, well inside radius 10, so only the state -1 can
  // explain the missing hit.
  EXPECT_EQ(g.HitKind, 0);
  EXPECT_EQ(g.MoverVX(1), 20);
}

TEST(Snow, APatchOfRadius10MeltsAtTheFirstHit) {
  HandMadeGarden t;
  Game& g = t.g;
  t.put(80, 315, 200, 10, 2);
  t.rover(300, 200, 20, 0);
  respond_now(g);
  EXPECT_EQ(g.ObjState(80), -1);
  EXPECT_EQ(g.MoverVX(1), -20);
}

TEST(Pond, DiscsNeverChange) {
  HandMadeGarden t;
  Game& g = t.g;
  t.put(3, 340, 200, 34, 2);
  // Each pass sets the rover again, since the bounce reversed it. Three hits are one more than the
  // largest snow patch survives.
  for (int hit = 0; hit < 3; ++hit) {
    t.rover(300, 200, 20, 0);
    respond_now(g);
    EXPECT_EQ(g.HitKind, 2);
    EXPECT_EQ(g.MoverVX(1), -20);
    EXPECT_EQ(g.ObjR(3), 34);
    EXPECT_EQ(g.ObjState(3), 2);
  }
}

TEST(Notes, EachBounceSoundsItsKey) {
  struct Case {
    const char* what;
    float k, r, state;
    int key;
  };
  // The key is 60 plus the object's step in a C major scale that repeats every eight objects.
  // Stone 6 is 9 above C, so 69; object 13 falls on the fifth step like object 5, so 60 + 7 = 67.
  const Case cases[] = {
      {"pond disc 1", 1, 34, 2, 60},   {"stone 6", 6, 10, 1, 69},  {"stone 8", 8, 10, 1, 72},
      {"object 13", 13, 10, 1, 67},    {"snow 100", 100, 10, 2, 65}, {"stone 55", 55, 10, 1, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeGarden t;
    t.with_midi();
    // The centre lies the radius plus 5 to the right of the rover, so large and small objects
    // overlap it to the same depth.
    t.put(c.k, 300 + c.r + 5, 200, c.r, c.state);
    t.rover(300, 200, 20, 0);
    respond_now(t.g);
    EXPECT_EQ(notes_started(*t.midi), std::vector<int>{c.key});
    ASSERT_EQ(t.midi->messages.size(), 2u);
    // The status byte is lowest, then the key, then the velocity: key 69 gives 0x4590. A note-on
    // with velocity 0 ends the note in MIDI.
    EXPECT_EQ(t.midi->messages[1].second, static_cast<uint32_t>(0x90 | c.key << 8));  // velocity 0
  }
  HandMadeGarden wall;
  wall.with_midi();
  wall.rover(89, 200, -20, 0);
  respond_now(wall.g);
  EXPECT_EQ(notes_started(*wall.midi), std::vector<int>{60});
}

TEST(Notes, WithoutMidiNothingIsSentAndPlayIsTheSame) {
  HandMadeGarden with, without;
  with.with_midi(1);
  without.with_midi(0);
  for (HandMadeGarden* t : {&with, &without}) {
    // The stone is 12 across and 9 down or up from the rover, 15 in all, so this oblique bounce
    // involves both speed components, which are compared below.
    t->put(6, 312, 209, 10, 0);
    t->rover(300, 200, 20, 0);
    respond_now(t->g);
    t->rover(89, 200, -20, 3);
    respond_now(t->g);
  }
  EXPECT_EQ(notes_started(*with.midi), (std::vector<int>{69, 60}));
  EXPECT_TRUE(without.midi->messages.empty());
  EXPECT_EQ(with.g.MoverVX(1), without.g.MoverVX(1));
  EXPECT_EQ(with.g.MoverVY(1), without.g.MoverVY(1));
  EXPECT_EQ(with.g.ObjState(6), without.g.ObjState(6));
  EXPECT_EQ(with.g.SideScore(1), without.g.SideScore(1));
}

TEST(Step, MovesThenDetectsThenWaitsThenResponds) {
  HandMadeGarden t;
  Game& g = t.g;
  t.with_midi();
  g.StepDelayMs = 5;
  // At speed 20 a step of 0.06 moves the rover 1.2 px, which brings the centres from 20.5 to 19.3
  // apart.
  g.TimeStep = 0.06f;
  // 20.5 apart: no overlap before the move, overlap after it (1.2 px).
  t.put(40, 320.5f, 200, 10, 1);
  t.rover(300, 200, 20, 0);
  // The 63 expected on the panel is 100 - 37.2 = 62.8, rounded to a whole number.
  g.ShotClock = 37.2f;
  const uint64_t before = t.h.backend.elapsed();
  bool complete = false;
  simulation_step(g, complete);
  EXPECT_FLOAT_EQ(g.MoverX(1), 301.2f);
  EXPECT_EQ(g.ObjContact(1, 40), 1);
  EXPECT_EQ(g.HitKind, 2);
  EXPECT_EQ(g.MoverVX(1), -20);
  // The note comes after the step's wait.
  ASSERT_FALSE(t.midi->messages.empty());
  // Each message is stored with its virtual time first, so this compares the moment of sending
  // with the start of the step.
  EXPECT_GT(t.midi->messages[0].first - before, 5u);
  // The remaining time, a whole number in columns 74..77 of row 17.
  EXPECT_EQ(text(t.h.layer.screen, 17, 74, 4), "  63");
  // The rover was redrawn one step further: the ring at its new place.
  HandMadeGarden ref;
  ref.put(40, 320.5f, 200, 10, 1);
  ref.g.MoverX(1) = 301.2f;
  KAO(ref.g);
  EXPECT_TRUE(test::same_plane(ref.h.layer.screen, t.h.layer.screen));
}

TEST(Step, NoSecondCatchWhileStillOverlappingAfterABounce) {
  HandMadeGarden t;
  Game& g = t.g;
  t.with_midi();
  g.StepDelayMs = 0;
  t.put(40, 320.5f, 200, 10, 1);
  t.rover(300, 200, 20, 0);
  int hits = 0;
  bool complete = false;
  // The first step hits at 301.2 and the other nineteen lead away, so a second hit could only come
  // from catching the same contact again.
  for (int step = 0; step < 20; ++step) {
    simulation_step(g, complete);
    if (g.HitKind != 0) ++hits;
  }
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(notes_started(*t.midi).size(), 1u);
  EXPECT_LT(g.MoverX(1), 300);  // on its way back
}

TEST(Shot, StartAlternatesTheSidesAndRepaints) {
  test::GameOnHeadless t;
  Game& g = t.g;
  // SETFD lays the gardens out before start_game and start_garden use them; the reference below
  // repeats the same order.
  SETFD(g, g.FieldCount, g.ObjectCount);
  start_game(g);
  start_garden(g);
  const Screen& s = t.h.layer.screen;
  t.h.layer.print_text("left over", Ending::new_line);
  start_shot(g);
  EXPECT_EQ(g.Side, 1);
  EXPECT_EQ(text(s, 7, 71, 3), " A ");
  EXPECT_EQ(s.cell(72, 7).colour, 15);
  EXPECT_EQ(s.cell(72, 8).colour, 7);
  EXPECT_EQ(text(s, 17, 69, 9), "Time  100");
  EXPECT_EQ(text(s, 0, 0, 9), "         ");
  EXPECT_EQ(s.text_colour, 7);
  // The garden as FRESH1 paints it.
  test::GameOnHeadless ref;
  SETFD(ref.g, ref.g.FieldCount, ref.g.ObjectCount);
  start_game(ref.g);
  start_garden(ref.g);
  FRESH1(ref.g);
  EXPECT_TRUE(test::same_plane(ref.h.layer.screen, s));

  // Leftover motion from the first shot, which the next start_shot has to clear.
  g.MoverVX(1) = 5;
  g.MoverActive(1) = 1;
  start_shot(g);
  EXPECT_EQ(g.Side, 2);
  EXPECT_EQ(s.cell(72, 7).colour, 7);
  EXPECT_EQ(s.cell(72, 8).colour, 15);
  EXPECT_EQ(g.MoverVX(1), 0);
  EXPECT_EQ(g.MoverActive(1), 0);
}

TEST(Shot, ClockAdvancesInSinglePrecision) {
  HandMadeGarden t;
  Game& g = t.g;
  // With MIDI marked as absent, the wall bounces send no notes.
  g.MidiReady = -1;
  g.StepDelayMs = 0;
  // What one step's wait costs on the virtual clock.
  uint64_t before = t.h.backend.elapsed();
  // The cost of a wait is measured, not assumed, so the total below can be compared exactly.
  WAIT1(g, g.StepDelayMs);
  const uint64_t per_step = t.h.backend.elapsed() - before;
  // The rover runs to and fro between the side walls, nothing else there.
  t.rover(300, 200, 20, 0);
  for (float limit : {100.0f, 200.0f}) {
    SCOPED_TRACE(limit);
    g.TimeLimit = limit;
    before = t.h.backend.elapsed();
    // Starts as true, so that run_steps has to clear it itself.
    bool complete = true;
    run_steps(g, complete);
    EXPECT_FALSE(complete);
    float clock = 0;
    uint64_t steps = 0;
    // Repeated float addition, as in the shot, carries the same rounding; multiplying the step
    // count by TimeStep could end on another value. The test is <=, so the clock finishes just
    // beyond the limit.
    for (; clock <= limit; clock = clock + g.TimeStep) ++steps;
    EXPECT_EQ(steps, limit == 100 ? 1667u : 3334u);
    EXPECT_EQ(g.ShotClock, clock);
    // Exact equality means the steps spend no clock time outside their waits.
    EXPECT_EQ(t.h.backend.elapsed() - before, steps * per_step);
  }
  EXPECT_EQ(g.MoverY(1), 200);
  EXPECT_GT(g.MoverX(1), 80 + 9);
  EXPECT_LT(g.MoverX(1), 540 - 9);
}

TEST(Shot, EndsAtOnceOnTheLastCoinButRunsOnAfterAnEarlierOne) {
  for (float coins : {1.0f, 2.0f}) {
    SCOPED_TRACE(coins);
    HandMadeGarden t;
    Game& g = t.g;
    // Stone 6 is the only one laid out. With one coin it is the last; with two, stone 7 is never
    // there to be hit, so the shot must run out its time.
    g.CoinNumber = coins;
    g.StepDelayMs = 0;
    t.put(6, 340, 200, 10, 0);
    t.rover(300, 200, 20, 0);
    bool complete = false;
    run_steps(g, complete);
    EXPECT_EQ(g.ObjState(6), 1);
    EXPECT_EQ(g.SideScore(1), 1);
    EXPECT_EQ(complete, coins == 1);
    if (coins == 1) EXPECT_LT(g.ShotClock, 2);  // some 20 steps in
    else EXPECT_GT(g.ShotClock, g.TimeLimit);
  }
}
