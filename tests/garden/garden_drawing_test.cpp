// Drawing garden objects, holes, coins, trees and the rover, compared with
// the figures each is made of drawn directly on a second screen.
#include <gtest/gtest.h>

#include <vector>

#include "garden/holes.h"
#include "garden/objects.h"
#include "garden/rover.h"
#include "garden/trees.h"
#include "garden_fixture.h"
#include "palette/palettes.h"

using namespace topiary;
using test::GameOnHeadless;

namespace {

// One concentric figure: a circle outline or a filled disc.
struct Figure {
  float r;
  int colour;
  bool filled = false;
};

std::vector<Figure> rings(std::initializer_list<float> radii, int colour) {
  std::vector<Figure> out;
  for (float r : radii) out.push_back({r, colour});
  return out;
}
std::vector<Figure> rings_from_to(float first, float last, float step, int colour) {
  std::vector<Figure> out;
  for (float r = first; step > 0 ? r <= last : r >= last; r += step) out.push_back({r, colour});
  return out;
}
std::vector<Figure> operator+(std::vector<Figure> a, const std::vector<Figure>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The ground the tests draw on: colour 1 (grey) around (300, 200), so that
// erasing in colour 0 (black) shows.
void ground(Layer& io) { io.fill_box(240, 140, 360, 260, 1); }

struct Reference {
  Reference() { ground(h.layer); }
  void draw(float x, float y, const std::vector<Figure>& figures) {
    for (const Figure& f : figures) h.layer.draw_ellipse(x, y, f.r, f.colour, 1, f.filled);
  }
  test::Headless h;
};

// A game whose object i sits at (300, 200) on the ground.
GameOnHeadless& object_at_centre(GameOnHeadless& t, int i, float r, float colour, float state) {
  ground(t.h.layer);
  t.g.ObjX(i) = 300;
  t.g.ObjY(i) = 200;
  t.g.ObjR(i) = r;
  t.g.ObjColour(i) = colour;
  t.g.ObjState(i) = state;
  return t;
}

}  // namespace

TEST(Stone, DrawsEachKindAsItsConcentricFigures) {
  struct Case {
    const char* what;
    int i;
    float r, colour, state, coins;
    std::vector<Figure> figures;
  };
  const Case cases[] = {
      {"pond disc: 33 outlines", 1, 34, 13, 2, 3, rings_from_to(1, 33, 1, 13)},
      {"stone not yet dug: 9 outlines", 6, 10, 14, 0, 3, rings_from_to(1, 9, 1, 14)},
      {"snow patch of 14", 56, 14, 13, 2, 3, rings({13, 11, 9, 7, 5, 3, 1}, 13)},
      {"snow patch of 10", 100, 10, 13, 2, 3, rings({9, 7, 5, 3, 1}, 13)},
      {"melted snow patch", 60, 10, 13, -1, 3, {}},
      {"hole of stone 7, one coin", 7, 10, 14, 1, 1, rings({9, 8}, 3) + std::vector<Figure>{{7, 0, true}}},
      {"hole of stone 55", 55, 10, 14, 1, 5, rings({9, 8}, 3) + std::vector<Figure>{{7, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameOnHeadless t;
    t.g.CoinNumber = c.coins;
    object_at_centre(t, c.i, c.r, c.colour, c.state);
    STONE(t.g, c.i);
    Reference want;
    want.draw(300, 200, c.figures);
    EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
  }
}

TEST(Stone, ADugCoinStoneShowsItsCoin) {
  for (auto [i, coins] : {std::pair{6, 1.f}, {8, 5.f}, {10, 5.f}}) {
    SCOPED_TRACE(i);
    GameOnHeadless t;
    t.g.CoinNumber = coins;
    object_at_centre(t, i, 10, 14, 1);
    STONE(t.g, i);
    EXPECT_EQ(t.h.at(296, 200), rgb(240, 240, 0));
    EXPECT_EQ(t.h.layer.screen.palette[12], rgb(215, 215, 0));
  }
}

// Rings of radius r pass through x = 300 - r (left) and 299 + r (right) on
// the row y = 200 of a figure centred on (300, 200).
TEST(Takara, ShadesSixRingsFrom240InsideTo215AtTheRim) {
  GameOnHeadless t;
  object_at_centre(t, 6, 10, 14, 0);
  STONE(t.g, 6);  // the stone first: the coin wipes it out
  TAKARA(t.g, 6);
  for (int r = 4; r <= 9; ++r) {
    const int v = 255 - (r - 1) * 5;
    EXPECT_EQ(t.h.at(300 - r, 200), rgb(v, v, 0)) << r;
    EXPECT_EQ(t.h.at(299 + r, 200), rgb(v, v, 0)) << r;
  }
  for (int x = 297; x <= 302; ++x) EXPECT_EQ(t.h.at(x, 200), rgb(0, 0, 0)) << x;  // centre in colour 0
  EXPECT_EQ(t.h.at(290, 200), rgb(128, 128, 128));                                // ground outside
  EXPECT_EQ(t.h.layer.screen.palette[12], rgb(215, 215, 0));
}

TEST(Dstone, ASnowPatchOf14ShrinksAtTheFirstHitAndMeltsAtTheSecond) {
  GameOnHeadless t;
  object_at_centre(t, 56, 14, 13, 2);
  STONE(t.g, 56);
  DSTONE(t.g, 56);
  EXPECT_EQ(t.g.ObjR(56), 10);
  EXPECT_EQ(t.g.ObjState(56), 2);
  Reference want;
  want.draw(300, 200, rings({13, 11, 9, 7, 5, 3, 1}, 13) + std::vector<Figure>{{13, 0, true}} +
                          rings({9, 7, 5, 3, 1}, 13));
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));

  DSTONE(t.g, 56);
  EXPECT_EQ(t.g.ObjState(56), -1);
  EXPECT_EQ(t.g.ObjR(56), 10);
  want.draw(300, 200, {{9, 0, true}});
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
  // Nothing of the patch is left inside its old rim.
  for (int x = 288; x <= 312; ++x) EXPECT_EQ(t.h.at(x, 200), rgb(0, 0, 0)) << x;
}

TEST(Dstone, ASnowPatchOf10MeltsAtTheFirstHit) {
  GameOnHeadless t;
  object_at_centre(t, 80, 10, 13, 2);
  STONE(t.g, 80);
  DSTONE(t.g, 80);
  EXPECT_EQ(t.g.ObjState(80), -1);
  EXPECT_EQ(t.g.ObjR(80), 10);
  Reference want;
  want.draw(300, 200, rings({9, 7, 5, 3, 1}, 13) + std::vector<Figure>{{9, 0, true}});
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
}

TEST(Tree, TakesRadiusAndColourFromTheEntryAfterTheCoinStones) {
  struct Case {
    int i;
    float coins;
    std::vector<Figure> figures;
  };
  const Case cases[] = {
      // Entry 1: radius 24, colour 4.
      {11, 5,
       std::vector<Figure>{{23, 0, true}} + rings({23, 22}, 4) + rings_from_to(20, 4, -2, 4) +
           std::vector<Figure>{{4, 4, true}}},
      // Entry 47: radius 10, colour 5.
      {55, 3, std::vector<Figure>{{9, 0, true}} + rings({9, 8, 6, 4}, 5) + std::vector<Figure>{{4, 5, true}}},
      // Entry 5: radius 20, colour 8.
      {10, 0, std::vector<Figure>{{19, 0, true}} + rings({19, 18}, 8) + rings_from_to(16, 4, -2, 8) +
                 std::vector<Figure>{{4, 8, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    GameOnHeadless t;
    t.g.CoinNumber = c.coins;
    object_at_centre(t, c.i, 10, 14, 1);
    TREE(t.g, c.i);
    Reference want;
    want.draw(300, 200, c.figures);
    EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
  }
}

TEST(Grow2, AddsFiveRingsToTheTreesOfDugStonesWithoutCoins) {
  GameOnHeadless t;
  Game& g = t.g;
  g.CoinNumber = 3;
  for (int i = 1; i <= 100; ++i) g.ObjState(i) = i <= 5 || i > 55 ? 2 : 0;
  auto place = [&](int i, float x, float y, float state) {
    g.ObjX(i) = x, g.ObjY(i) = y, g.ObjR(i) = 10, g.ObjState(i) = state;
  };
  place(6, 150, 100, 1);   // a dug coin stone: keeps its coin, grows nothing
  place(9, 150, 300, 1);   // entry 1: radius 24, colour 4
  place(12, 400, 300, 1);  // entry 4: radius 20, colour 7
  place(20, 400, 100, 0);  // not dug
  const uint64_t start = t.h.backend.elapsed();
  GROW2(g);
  // Five WAIT1(300), each a start reading and 301 more of 1 virtual ms.
  EXPECT_EQ(t.h.backend.elapsed() - start, 5u * 302u);
  test::Headless want;
  for (float r : {25, 27, 29, 31, 33}) want.layer.draw_ellipse(150, 300, r, 4, 1, false);
  for (float r : {21, 23, 25, 27, 29}) want.layer.draw_ellipse(400, 300, r, 7, 1, false);
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.layer.screen));
}

TEST(Grow2, TakesItsTimeEvenWithoutATree) {
  GameOnHeadless t;
  for (int i = 1; i <= 100; ++i) t.g.ObjState(i) = i <= 5 || i > 55 ? 2 : 0;
  t.g.ObjState(6) = 1;  // only the coin stone was dug
  const uint64_t start = t.h.backend.elapsed();
  GROW2(t.g);
  EXPECT_EQ(t.h.backend.elapsed() - start, 1510u);
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, test::Headless().layer.screen));
}

TEST(Rover, IsARingOfRadius9WhateverTheLayoutLeftInItsRadius) {
  GameOnHeadless t;
  ground(t.h.layer);
  t.g.MoverX(1) = 300;
  t.g.MoverY(1) = 200;
  t.g.MoverR(1) = 34;  // as SETFD leaves it
  KAO(t.g);
  EXPECT_EQ(t.g.MoverR(1), 10);
  Reference want;
  want.draw(300, 200, rings({9}, 15));
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
  // Erasing paints exactly that ring in colour 0, over the ground too.
  DKAO(t.g);
  want.draw(300, 200, rings({9}, 0));
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, want.h.layer.screen));
  EXPECT_EQ(t.h.at(291, 200), rgb(0, 0, 0));
  EXPECT_EQ(t.h.at(292, 200), rgb(128, 128, 128));
}
