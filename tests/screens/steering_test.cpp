// Setting the rover down and launching it, with scripted pointer input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "garden/rover.h"
#include "garden_fixture.h"
#include "machine/errors.h"
#include "screens/steering.h"

using namespace topiary;
using test::GameOnHeadless;

namespace {

// Script lines with graphics coordinates (y up); the window counts rows
// from the top.
std::string move(int t, int x, int y) {
  return std::to_string(t) + " move " + std::to_string(x) + " " + std::to_string(Screen::kHeight - y) + "\n";
}
std::string press(int t, const char* button) { return std::to_string(t) + " down " + button + "\n"; }
std::string release(int t, const char* button) { return std::to_string(t) + " up " + button + "\n"; }
// A click at (x, y): move, press, release. The button is held long enough
// for the polls to see it, as a hand would.
std::string click(int t, int x, int y) { return move(t, x, y) + press(t + 1, "left") + release(t + 30, "left"); }
// A stuck procedure ends the test instead of hanging it.
const std::string kWatchdog = "60000 close\n";

// The window sleeps in a poll that waits for input; so does the headless
// backend here, and a sleep in the wrong place shows as virtual time lost.
HeadlessOptions sleeping() {
  HeadlessOptions o;
  o.sleep_like_window = true;
  return o;
}
// One display frame: input must show within it.
constexpr uint64_t kFrameMs = 17;

// A garden of its own: the walls, and only the objects a test puts in it.
struct Steering : GameOnHeadless {
  Steering() : GameOnHeadless(sleeping()) { g.ObjectCount = 0; }
  void add_object(float x, float y, float r, float state) {
    g.ObjectCount = g.ObjectCount + 1;
    const float k = g.ObjectCount;
    g.ObjX(k) = x;
    g.ObjY(k) = y;
    g.ObjR(k) = r;
    g.ObjState(k) = state;
  }
  float place(const std::string& script) {
    h.backend.load_script(script + kWatchdog);
    float result = 99;
    FMVEL1(g, result);
    return result;
  }
};

}  // namespace

TEST(Fmvel1, RightPressAtTheFirstWaitAbandonsAndLeavesEverything) {
  Steering t;
  t.g.MoverX(1) = 123;
  t.g.MoverY(1) = 234;
  const Screen before = t.h.layer.screen;
  EXPECT_EQ(t.place(move(5, 300, 200) + press(10, "right")), -1);
  EXPECT_EQ(t.g.MoverX(1), 123);
  EXPECT_EQ(t.g.MoverY(1), 234);
  EXPECT_TRUE(test::same_plane(before, t.h.layer.screen));
  EXPECT_LT(t.h.backend.elapsed(), 20u);  // at once, not at the watchdog
}

TEST(Fmvel1, WallTestAllowsExactlyTheRadius) {
  // Garden 80..540 x 16..416, rover radius 10. A rejected click is followed
  // by a move to (300, 200); whichever spot is accepted ends up in MoverX/Y.
  struct Case {
    int x, y;
    bool accepted;
  };
  const Case cases[] = {{89, 200, false}, {90, 200, true},  {530, 200, true}, {531, 200, false},
                        {300, 25, false}, {300, 26, true},  {300, 406, true}, {300, 407, false},
                        {90, 26, true},   {530, 406, true}, {79, 200, false}, {541, 420, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Steering t;
    EXPECT_EQ(t.place(click(10, c.x, c.y) + move(100, 300, 200)), 0);
    EXPECT_EQ(t.g.MoverX(1), c.accepted ? static_cast<float>(c.x) : 300.0f);
    EXPECT_EQ(t.g.MoverY(1), c.accepted ? static_cast<float>(c.y) : 200.0f);
  }
}

TEST(Fmvel1, ObjectTestAllowsTouchingAndIgnoresMeltedPatches) {
  struct Case {
    const char* what;
    float r, state;
    int x, y;
    bool accepted;
  };
  // Objects centred on (300, 200).
  const Case cases[] = {
      {"stone, touching", 10, 0, 320, 200, true},
      {"stone, one nearer", 10, 0, 319, 200, false},
      {"stone, touching on a diagonal", 10, 0, 312, 216, true},
      {"dug stone, inside", 10, 1, 305, 200, false},
      {"snow 14, touching", 14, 2, 300, 176, true},
      {"snow 14, one nearer", 14, 2, 300, 177, false},
      {"pond 34, touching", 34, 2, 256, 200, true},
      {"pond 34, one nearer", 34, 2, 257, 200, false},
      {"melted, on its centre", 14, -1, 300, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Steering t;
    t.add_object(300, 200, c.r, c.state);
    EXPECT_EQ(t.place(click(10, c.x, c.y) + move(100, 450, 350)), 0);
    EXPECT_EQ(t.g.MoverX(1), c.accepted ? static_cast<float>(c.x) : 450.0f);
  }
}

TEST(Fmvel1, ARejectedSpotIsRetriedUntilThePointerRestsOnAFreeOne) {
  Steering t;
  t.add_object(300, 200, 10, 0);
  // Rejected, then the pointer drifts over two more bad spots and onto a
  // free one, with no button pressed again.
  EXPECT_EQ(t.place(click(10, 300, 200) + move(50, 40, 200) + move(80, 305, 205) + move(200, 400, 300)), 0);
  EXPECT_EQ(t.g.MoverX(1), 400);
  EXPECT_EQ(t.g.MoverY(1), 300);
  EXPECT_GE(t.h.backend.elapsed(), 200u);
  EXPECT_LT(t.h.backend.elapsed(), 210u);
}

// A refused click is over once released, quick or held: the layer's
// holding back of a quick click's release (press and release in one pump)
// keeps no press alive. While the pointer rests on the stone the button
// reads up and nothing is placed; the rover is set down where the pointer
// then comes to rest on free floor, the placing loop's own rule, at the
// same moment for both clicks.
TEST(Fmvel1, ARefusedClickIsOverQuickOrHeld) {
  struct Case {
    const char* what;
    int held_ms;
  };
  for (const Case& c : {Case{"quick: press and release in one pump", 0}, Case{"held 30 ms", 30}}) {
    SCOPED_TRACE(c.what);
    Steering t;
    t.add_object(300, 200, 10, 0);
    bool up_while_resting = false, placed_early = true;
    t.h.backend.add_action(1500, [&] {
      up_while_resting = !t.h.layer.pointer.left && !t.h.layer.pointer.right;
      placed_early = t.g.MoverX(1) == 400;
    });
    const std::string script = move(10, 300, 200) + press(11, "left") + release(11 + c.held_ms, "left") +
                               move(2000, 400, 300);
    EXPECT_EQ(t.place(script), 0);
    EXPECT_TRUE(up_while_resting) << "the refused click's press was still alive";
    EXPECT_FALSE(placed_early);
    EXPECT_EQ(t.g.MoverX(1), 400);
    EXPECT_EQ(t.g.MoverY(1), 300);
    EXPECT_GE(t.h.backend.elapsed(), 2000u);
    EXPECT_LT(t.h.backend.elapsed(), 2000u + kFrameMs);
  }
}

TEST(Fmvel1, AHeldLeftButtonIsWaitedOutAndThePositionTakenAtRelease) {
  Steering t;
  // Pressed on a free spot, dragged over the wall band, released on another
  // free spot; the right button pressed meanwhile changes nothing.
  const std::string script = move(5, 200, 200) + press(10, "left") + move(20, 60, 200) + press(30, "right") +
                             move(40, 250, 220) + release(50, "left") + release(60, "right");
  EXPECT_EQ(t.place(script), 0);
  EXPECT_EQ(t.g.MoverX(1), 250);
  EXPECT_EQ(t.g.MoverY(1), 220);
  EXPECT_GE(t.h.backend.elapsed(), 50u);
  EXPECT_LT(t.h.backend.elapsed(), 60u);
}

TEST(Fmvel1, ARightPressWhileSeekingAbandons) {
  Steering t;
  t.add_object(300, 200, 10, 0);
  // A rejected click, then the right button while the pointer still rests there.
  EXPECT_EQ(t.place(click(10, 300, 200) + press(60, "right")), -1);
}

TEST(Fmvel1, DrawsTheRoverWhereItWasPlaced) {
  Steering t;
  EXPECT_EQ(t.place(click(10, 250, 180)), 0);
  GameOnHeadless direct;
  direct.g.MoverX(1) = 250;
  direct.g.MoverY(1) = 180;
  KAO(direct.g);
  EXPECT_TRUE(test::same_plane(direct.h.layer.screen, t.h.layer.screen));
  EXPECT_FALSE(test::plane_difference(Screen{}, t.h.layer.screen).empty());
  EXPECT_EQ(t.g.MoverR(1), 10);
}

// However long the player rested before, the rover is drawn (or the game
// given up) at once after the click, not at the poll's next wake-up; and a
// press and release in one millisecond, as a touchpad's tap, still count.
TEST(Fmvel1, EveryClickCountsAtOnceAfterAnyRest) {
  struct Case {
    const char* what;
    int rest_ms, hold_ms;
    const char* button;
    float result;
  };
  const Case cases[] = {
      {"left after 1.5 s", 1500, 100, "left", 0},   {"left after 3.5 s", 3500, 100, "left", 0},
      {"left after 2.7 s", 2700, 30, "left", 0},    {"tap after 1.5 s", 1500, 0, "left", 0},
      {"tap after 3.5 s", 3500, 0, "left", 0},      {"right after 1.5 s", 1500, 100, "right", -1},
      {"right after 3.5 s", 3500, 100, "right", -1}, {"right after 2.2 s", 2200, 100, "right", -1},
      {"right tap after 2.5 s", 2500, 0, "right", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Steering t;
    const int at = 10 + c.rest_ms;
    const std::string script = move(10, 250, 180) + press(at, c.button) + release(at + c.hold_ms, c.button);
    EXPECT_EQ(t.place(script), c.result);
    EXPECT_LE(t.h.backend.elapsed(), static_cast<uint64_t>(at + c.hold_ms) + kFrameMs);
    if (c.result == 0) {
      EXPECT_EQ(t.g.MoverX(1), 250);
      EXPECT_FALSE(test::plane_difference(Screen{}, t.h.layer.screen).empty()) << "the rover is drawn";
    }
  }
}

TEST(Fmvel2, TheLaunchComesAtOnceAfterTheRelease) {
  for (int rest : {0, 1500, 3500}) {
    SCOPED_TRACE(rest);
    GameOnHeadless t(sleeping());
    const int release_at = 40 + rest;
    t.h.backend.load_script(move(5, 300, 200) + press(10, "left") + move(20, 400, 200) + release(release_at, "left") +
                            kWatchdog);
    float vx = 0, vy = 0;
    FMVEL2(t.g, vx, vy);
    EXPECT_FLOAT_EQ(vx, 200);
    EXPECT_LE(t.h.backend.elapsed(), static_cast<uint64_t>(release_at) + kFrameMs);
  }
}

TEST(Fmvel2, TheDragsDirectionAtLength200) {
  struct Case {
    int x0, y0, x1, y1;
    float vx, vy;
  };
  const Case cases[] = {
      {300, 200, 301, 200, 200, 0},     {100, 200, 400, 200, 200, 0},     {300, 200, 300, 201, 0, 200},
      {300, 200, 303, 204, 120, 160},   {300, 200, 297, 196, -120, -160}, {300, 200, 300, 100, 0, -200},
      {300, 100, 600, 400, 141.42136f, 141.42136f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1 - c.x0) + "," + std::to_string(c.y1 - c.y0));
    GameOnHeadless t;
    t.h.backend.load_script(move(5, c.x0, c.y0) + press(10, "left") + move(20, c.x1, c.y1) + release(30, "left") +
                            kWatchdog);
    float vx = 0, vy = 0;
    FMVEL2(t.g, vx, vy);
    EXPECT_FLOAT_EQ(vx, c.vx);
    EXPECT_FLOAT_EQ(vy, c.vy);
    EXPECT_NEAR(std::hypot(vx, vy), 200, 1e-3);
  }
}

TEST(Fmvel2, APressAndReleaseAtOnePointIsIgnored) {
  GameOnHeadless t;
  // The right button is not read: pressing it does not end the wait.
  t.h.backend.load_script(click(10, 300, 200) + press(50, "right") + release(60, "right") + move(100, 200, 100) +
                          press(110, "left") + move(120, 200, 150) + release(130, "left") + kWatchdog);
  float vx = 1, vy = 1;
  FMVEL2(t.g, vx, vy);
  EXPECT_FLOAT_EQ(vx, 0);
  EXPECT_FLOAT_EQ(vy, 200);
  EXPECT_GE(t.h.backend.elapsed(), 130u);
}
