// The contact and bounce arithmetic of a simulation step, without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "play_fixture.h"
#include "garden/contacts.h"

using namespace topiary;
using test::HandMadeGarden;

namespace {

// Detection and choice as a step runs them.
void detect_and_choose(Game& g) {
  // Fills the WallContact and ObjContact flags and their squared measures, from which
  // choose_contact then picks.
  find_contacts(g);
  // choose_contact leaves HitKind alone when no contact qualifies, so it has to be zeroed first,
  // or an earlier hit would still read as the result.
  g.HitKind = 0;
  choose_contact(g);
}

}  // namespace

// The point lies ObjR - MoverR from the object's centre, on the line towards the mover. Third
// case: the offset (30, 40) is 50 long and 14 - 10 = 4, so the point is 4 x (0.6, 0.8) from the
// centre, at (102.4, 103.2).
TEST(Kasoc, GivesThePointWhereTheFigureWouldTouchTheRimFromInside) {
  struct Case {
    float obj_x, obj_y, obj_r, mover_x, mover_y;
    float want_x, want_y;
  };
  for (const Case& c : {Case{200, 200, 34, 244, 200, 224, 200}, Case{200, 200, 34, 200, 150, 200, 176},
                        Case{100, 100, 14, 130, 140, 102.4f, 103.2f}, Case{300, 300, 34, 270, 260, 285.6f, 280.8f}}) {
    HandMadeGarden t;
    Game& g = t.g;
    g.ObjX(3) = c.obj_x, g.ObjY(3) = c.obj_y, g.ObjR(3) = c.obj_r;
    g.MoverX(1) = c.mover_x, g.MoverY(1) = c.mover_y, g.MoverR(1) = 10;
    float m = 1, j = 3, px = 0, py = 0;
    // The point comes back through px and py, so both must be variables.
    KASOC(g, m, j, px, py);
    EXPECT_FLOAT_EQ(px, c.want_x);
    EXPECT_FLOAT_EQ(py, c.want_y);
  }
}

// Along the unit line n the velocity changes by -(1 + b)(v.n)n, where b is the mean of the two
// bounce factors. For (20, 0) and n = (0.6, 0.8), v.n is 12, giving (20 - 14.4, -19.2). With
// factors 1 and 0.5, b is 0.75 and 20 becomes -15.
TEST(Nbpcnv, ReflectsAboutTheLineOfCentres) {
  struct Case {
    const char* what;
    float vx, vy, dx, dy, mover_bounce, obj_bounce, want_vx, want_vy;
  };
  const Case cases[] = {
      {"head on, object to the right", 20, 0, 5, 0, 1, 1, -20, 0},
      {"off direction (0.6, 0.8)", 20, 0, 6, 8, 1, 1, 5.6f, -19.2f},
      {"the component across the line is kept", 20, 10, 15, 0, 1, 1, -20, 10},
      {"object straight below", 3, -20, 0, -12, 1, 1, 3, 20},
      {"bounce factors averaged", 20, 0, 5, 0, 1, 0.5f, -15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeGarden t;
    Game& g = t.g;
    g.MoverVX(1) = c.vx;
    g.MoverVY(1) = c.vy;
    g.MoverBounce(1) = c.mover_bounce;
    g.ObjBounce(7) = c.obj_bounce;
    // dx and dy need not be of unit length, as the distance is handed over with them.
    const float d = std::sqrt(c.dx * c.dx + c.dy * c.dy);
    // Has to match where HandMadeGarden puts mover 1, since this test never places it.
    const float x = 300, y = 200;
    NBPCNV(g, 1, 7, c.dx, c.dy, d);
    EXPECT_NEAR(g.MoverVX(1), c.want_vx, 1e-5);
    EXPECT_NEAR(g.MoverVY(1), c.want_vy, 1e-5);
    // Only the velocity changes.
    EXPECT_EQ(g.MoverX(1), x);
    EXPECT_EQ(g.MoverY(1), y);
  }
}

// Each turn reflects the velocity left by the one before, so rounding adds up over 35 bounces;
// hence a wider tolerance than for a single one. The factors are not set here: the garden must
// supply 1 for both.
TEST(Nbpcnv, KeepsTheSpeedWithUnitBounceFactors) {
  HandMadeGarden t;
  Game& g = t.g;
  g.MoverVX(1) = 20;
  g.MoverVY(1) = 0;
  for (int a = 1; a < 36; ++a) {
    const float th = static_cast<float>(a) * 0.1f;
    NBPCNV(g, 1, 7, std::cos(th), std::sin(th), 1);
    EXPECT_NEAR(std::hypot(g.MoverVX(1), g.MoverVY(1)), 20, 1e-3);
  }
}

// The differences are object minus figure, (6, 8), with distance 10, and stay in the game's Bounce
// fields. The velocity then matches the (0.6, 0.8) case of Nbpcnv.
TEST(ObjectBounce, MeasuresTheLineFromTheFigureToTheObject) {
  HandMadeGarden t;
  Game& g = t.g;
  t.put(20, 306, 208, 10, 0);
  t.rover(300, 200, 20, 0);
  object_bounce(g, 1, 20);
  EXPECT_EQ(g.BounceDX, 6);
  EXPECT_EQ(g.BounceDY, 8);
  EXPECT_EQ(g.BounceDist, 10);
  EXPECT_NEAR(g.MoverVX(1), 5.6f, 1e-5);
  EXPECT_NEAR(g.MoverVY(1), -19.2f, 1e-5);
}

// The measure is the square of the gap to the wall plus the rover's radius, which makes it
// comparable with a stone's squared centre distance. At x = 531 the gap is 540 - 531 = 9, so it is
// 19 x 19. A gap of exactly 10 is no contact.
TEST(WallContact, TouchingAndApproachingOnly) {
  struct Case {
    const char* what;
    float x, y, vx, vy;
    int wall;  // 0: none
    float measure;
  };
  // Garden 80..540 x 16..416, rover radius 10.
  const Case cases[] = {
      {"left wall at 89.5, moving left", 89.5f, 200, -20, 0, 1, 19.5f * 19.5f},
      {"left wall at 89.5, moving right", 89.5f, 200, 20, 0, 0, 0},
      {"left wall at exactly 10", 90, 200, -20, 0, 0, 0},
      {"right wall", 531, 200, 20, 3, 2, 19 * 19},
      {"bottom wall", 300, 25, 1, -20, 3, 19 * 19},
      {"top wall", 300, 410, 1, 20, 4, 16 * 16},
      {"top wall, moving down", 300, 410, 1, -20, 0, 0},
      {"moving along the left wall", 85, 200, 0, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeGarden t;
    Game& g = t.g;
    t.rover(c.x, c.y, c.vx, c.vy);
    detect_and_choose(g);
    // Looks at all four walls, so a flag raised for a wrong wall fails too.
    for (float j = 1; j <= 4; ++j) EXPECT_EQ(g.WallContact(1, j), j == static_cast<float>(c.wall) ? 1 : 0) << j;
    if (c.wall == 0) {
      EXPECT_EQ(g.HitKind, 0);
      continue;
    }
    EXPECT_EQ(g.WallContactD2(1, static_cast<float>(c.wall)), c.measure);
    EXPECT_EQ(g.HitKind, 1);
    EXPECT_EQ(g.HitIndex, c.wall);
  }
}

TEST(WallBounce, ReversesTheComponentAcrossTheWall) {
  HandMadeGarden t;
  Game& g = t.g;
  t.rover(89.5f, 200, -20, 7);
  detect_and_choose(g);
  // HitIndex is a wall number only when HitKind is 1; for kind 2 it is an object number.
  ASSERT_EQ(g.HitKind, 1);
  wall_bounce(g, g.HitMover, g.HitIndex);
  EXPECT_EQ(g.MoverVX(1), 20);
  EXPECT_EQ(g.MoverVY(1), 7);
  g.WallBounce(4) = 0.5f;
  // wall_bounce does not ask whether the wall is touched: the rover is far from the top here, yet
  // 7 becomes -3.5.
  wall_bounce(g, 1, 4);
  EXPECT_EQ(g.MoverVX(1), 20);
  EXPECT_EQ(g.MoverVY(1), -3.5f);
}

// Contact needs a centre distance below the sum of the radii and a velocity with a positive part
// towards the object; moving straight across gives zero and does not count. State -1 rules an
// object out even when it overlaps. For the pond disc, KASOC's point is 34 - 10 = 24 from its
// centre, so the measure is (40 - 24) squared, 256.
TEST(ObjectContact, OverlappingAndApproachingOnly) {
  struct Case {
    const char* what;
    float r, state, dx, dy, vx, vy;  // object centre relative to the rover
    bool contact;
    float measure;
  };
  const Case cases[] = {
      {"stone at 15, approaching", 10, 0, 15, 0, 20, 0, true, 225},
      {"stone at 15, moving away", 10, 0, 15, 0, -20, 0, false, 0},
      {"stone at 15, moving across", 10, 0, 15, 0, 0, 20, false, 0},
      {"stone just touching", 10, 0, 20, 0, 20, 0, false, 0},
      {"dug stone", 10, 1, 9, 12, 20, 0, true, 225},
      {"melted patch", 14, -1, 5, 0, 20, 0, false, 0},
      // Larger than the rover: ranked by the distance to KASOC's point,
      // ObjR - MoverR from the object's centre towards the rover.
      {"pond disc 34 at 40", 34, 2, 40, 0, 20, 0, true, 16 * 16},
      {"snow 14 at 20", 14, 2, 0, -20, 0, -20, true, 16 * 16},
      {"snow 10 at 18", 10, 2, 18, 0, 20, 0, true, 18 * 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeGarden t;
    Game& g = t.g;
    t.put(30, 300 + c.dx, 200 + c.dy, c.r, c.state);
    t.rover(300, 200, c.vx, c.vy);
    detect_and_choose(g);
    EXPECT_EQ(g.ObjContact(1, 30), c.contact ? 1 : 0);
    if (!c.contact) {
      EXPECT_EQ(g.HitKind, 0);
      continue;
    }
    EXPECT_NEAR(g.ObjContactD2(1, 30), c.measure, 1e-3);
    EXPECT_EQ(g.HitKind, 2);
    EXPECT_EQ(g.HitIndex, 30);
  }
}

TEST(ChooseContact, TheNearestWinsAndTheWallWinsATie) {
  struct Case {
    const char* what;
    float wall_x;     // rover x: the left wall is at 80
    float stone_dx;   // stone 20 to the left-down of the rover
    float want_kind;  // 1 wall, 2 object
  };
  // The rover moves left and down onto both; the stone lies straight below.
  const Case cases[] = {
      {"stone 225 beats wall 361", 89, 15, 2},
      {"wall 225 ties stone 225: the wall", 85, 15, 1},
      {"wall 196 beats stone 225", 84, 15, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeGarden t;
    Game& g = t.g;
    // stone_dx is taken off y: the stone's centre is 15 below the rover's at the same x, which
    // gives 225 in each case.
    t.put(20, c.wall_x, 200 - c.stone_dx, 10, 1);
    t.rover(c.wall_x, 200, -20, -20);
    detect_and_choose(g);
    // Both flags must be up, or the choice below would be won without a rival.
    EXPECT_EQ(g.WallContact(1, 1), 1);
    EXPECT_EQ(g.ObjContact(1, 20), 1);
    EXPECT_EQ(g.HitKind, c.want_kind);
    EXPECT_EQ(g.HitIndex, c.want_kind == 1 ? 1 : 20);
    // NearestD2 ends as the winner's measure. With the rover at 84 the wall gives (10 + 4)
    // squared, 196, which is below 225.
    EXPECT_EQ(g.NearestD2, c.want_kind == 1 ? (10 + c.wall_x - 80) * (10 + c.wall_x - 80) : 225);
  }
}

TEST(ChooseContact, EqualObjectsKeepTheLowerNumberAndNothingPassesTheLimit) {
  HandMadeGarden t;
  Game& g = t.g;
  // Two stones at the same distance, either side of the line of motion.
  t.put(40, 312, 209, 10, 1);
  // Both stones measure 12 x 12 + 9 x 9 = 225, so only their order decides.
  t.put(41, 312, 191, 10, 1);
  t.rover(300, 200, 20, 0);
  detect_and_choose(g);
  EXPECT_EQ(g.HitKind, 2);
  EXPECT_EQ(g.HitIndex, 40);
  // A flagged contact at or above the starting NearestD2 is never chosen.
  g.NearestD2 = 225;
  g.HitKind = 0;
  // The flags from the detection above still stand, so both stones are candidates again, but 225
  // is not below the limit of 225.
  choose_contact(g);
  EXPECT_EQ(g.HitKind, 0);
}

TEST(ContactTables, ClearedForEveryObjectInPlay) {
  HandMadeGarden t;
  Game& g = t.g;
  // Every flag is raised first, so that an entry the clearing skips shows up as 1.
  for (float k = 1; k <= 100; ++k) g.ObjContact(1, k) = 1;
  for (float j = 1; j <= 4; ++j) g.WallContact(1, j) = 1;
  clear_contacts(g);
  for (float k = 1; k <= 100; ++k) EXPECT_EQ(g.ObjContact(1, k), 0) << k;
  for (float j = 1; j <= 4; ++j) EXPECT_EQ(g.WallContact(1, j), 0) << j;
}
