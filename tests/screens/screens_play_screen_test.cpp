// The play screen and its score panel, read back from the picture and from
// the text layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "garden/layout.h"
#include "garden/load_layout.h"
#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "palette/palettes.h"
#include "screens/play_screen.h"
#include "shell/game_start.h"

using namespace topiary;
using test::GameOnHeadless;

namespace {

// Columns [from, from + n) of a text row.
std::string cells(const Screen& screen, int row, int from, int n) {
  return text_row_utf8(screen, row).substr(static_cast<size_t>(from), static_cast<size_t>(n));
}

bool all_colour(const Screen& screen, int row, int from, int n, int colour) {
  for (int c = from; c < from + n; ++c)
    if (screen.cell(c, row).colour != colour) return false;
  return true;
}

}  // namespace

TEST(Score, WritesTheGardenListTheCountsAndTheCoinSetting) {
  GameOnHeadless t;
  Game& g = t.g;
  g.FieldNo = 2;
  g.SideScore(1) = 4;
  g.SideScore(2) = 11;
  g.CoinNumber = 3;
  SCORE(g);
  const Screen& s = t.h.layer.screen;

  EXPECT_EQ(cells(s, 5, 0, 7), "Garden ");
  EXPECT_EQ(cells(s, 6, 0, 5), "  1  ");
  EXPECT_EQ(cells(s, 7, 0, 5), "  2  ");
  EXPECT_EQ(cells(s, 8, 0, 5), "  3  ");
  EXPECT_EQ(cells(s, 9, 0, 5), "     ");
  EXPECT_TRUE(all_colour(s, 6, 1, 3, 7));
  EXPECT_TRUE(all_colour(s, 7, 1, 3, 15));  // the garden being played, reversed
  EXPECT_TRUE(all_colour(s, 8, 1, 3, 7));
  EXPECT_EQ(s.cell(0, 7).colour, 7);

  EXPECT_EQ(cells(s, 6, 68, 12), " Score      ");
  EXPECT_EQ(cells(s, 7, 70, 10), "  A  4    ");
  EXPECT_EQ(cells(s, 8, 70, 10), "  B 11    ");
  EXPECT_TRUE(all_colour(s, 7, 71, 5, 7));
  EXPECT_TRUE(all_colour(s, 8, 71, 5, 7));

  // " Coin＝3 ": the full-width sign takes two columns, 70..78 in all.
  EXPECT_EQ(text_row_utf8(s, 4), std::string(70, ' ') + " Coin＝3  ");
  EXPECT_TRUE(all_colour(s, 4, 70, 9, 15));
  EXPECT_EQ(s.cell(79, 4).colour, 7);
  EXPECT_EQ(s.text_colour, 7);

  // Reverse video shows on the picture: a white cell behind black strokes.
  EXPECT_EQ(t.h.at(70 * 8, 431 - 4 * 18), rgb(255, 255, 255));
}

TEST(Score, ListsAsManyGardensAsAGameHas) {
  GameOnHeadless t;
  t.g.FieldCount = 4;
  t.g.FieldNo = 4;
  SCORE(t.g);
  const Screen& s = t.h.layer.screen;
  EXPECT_EQ(cells(s, 9, 0, 5), "  4  ");
  EXPECT_TRUE(all_colour(s, 9, 1, 3, 15));
  EXPECT_TRUE(all_colour(s, 6, 1, 3, 7));
}

// A garden as the first shot shows it: the backdrop, the wall band and the
// floor at their pixels, the objects over them in number order, a melted
// snow patch gone, and the panel on both sides.
TEST(Fresh1, PaintsBackdropWallBandFloorAndEveryObjectStillThere) {
  GameOnHeadless t(HeadlessOptions{0, {9, 30, 0}});
  Game& g = t.g;
  SETFD(g, g.FieldCount, g.ObjectCount);
  t.h.layer.clear_screen(ClearMode::all);
  start_game(g);
  start_garden(g);
  g.ObjState(60) = -1;  // melted in an earlier shot
  FRESH1(g);
  SCORE(g);

  const Rgb backdrop = rgb(0, 0, 140), band = rgb(0, 140, 0), floor = rgb(60, 60, 0);
  const Rgb stone = rgb(150, 150, 150), snow = rgb(0, 135, 150);
  EXPECT_EQ(t.h.at(0, 0), backdrop);
  EXPECT_EQ(t.h.at(639, 431), backdrop);
  EXPECT_EQ(t.h.at(63, 200), backdrop);
  EXPECT_EQ(t.h.at(557, 200), backdrop);
  for (auto [x, y] : {std::pair{64, 0}, {556, 431}, {79, 200}, {541, 200}, {300, 15}, {300, 417}})
    EXPECT_EQ(t.h.at(x, y), band) << x << ", " << y;

  // The floor shows wherever no object reaches.
  auto covered = [&](int x, int y) {
    for (int i = 1; i <= 100; ++i)
      if (std::hypot(x - double(g.ObjX(i)), y - double(g.ObjY(i))) < g.ObjR(i) + 1.5) return true;
    return false;
  };
  int floor_pixels = 0;
  for (int y = 16; y <= 416; y += 5)
    for (int x = 80; x <= 540; x += 5)
      if (!covered(x, y)) {
        ++floor_pixels;
        ASSERT_EQ(t.h.at(x, y), floor) << x << ", " << y;
      }
  EXPECT_GT(floor_pixels, 1000);

  // Objects: ring 5 of every stone, the inner ring of a snow patch, and
  // nothing left of the melted patch within its rim.
  for (int i = 6; i <= 55; ++i) EXPECT_EQ(t.h.at(to_pixel(g.ObjX(i) - 5), to_pixel(g.ObjY(i))), stone) << i;
  EXPECT_EQ(t.h.at(to_pixel(g.ObjX(61) - 1), to_pixel(g.ObjY(61) - 1) + 1), snow);
  const int mx = to_pixel(g.ObjX(60)), my = to_pixel(g.ObjY(60));
  int left_of_melted = 0;
  for (int y = -12; y <= 12; ++y)
    for (int x = -12; x <= 12; ++x)
      if (x * x + y * y <= 144) left_of_melted += t.h.at(mx + x, my + y) != floor;
  EXPECT_EQ(left_of_melted, 0);

  // The panel over the backdrop.
  EXPECT_EQ(cells(t.h.layer.screen, 5, 0, 6), "Garden");
  EXPECT_EQ(cells(t.h.layer.screen, 6, 69, 5), "Score");
}

TEST(Fresh1, DrawsLaterObjectsOverEarlierOnes) {
  GameOnHeadless t;
  Game& g = t.g;
  g.ObjectCount = 100;
  for (int i = 1; i <= 100; ++i) {
    g.ObjX(i) = 600, g.ObjY(i) = 400, g.ObjR(i) = 1, g.ObjColour(i) = 0, g.ObjState(i) = -1;
  }
  // A pond disc and a stone on top of it.
  g.ObjX(1) = 300, g.ObjY(1) = 200, g.ObjR(1) = 34, g.ObjColour(1) = 13, g.ObjState(1) = 2;
  g.ObjX(6) = 300, g.ObjY(6) = 200, g.ObjR(6) = 10, g.ObjColour(6) = 14, g.ObjState(6) = 0;
  FRESH1(g);
  EXPECT_EQ(t.h.at(295, 200), t.h.layer.screen.palette[14]);
  EXPECT_EQ(t.h.at(275, 200), t.h.layer.screen.palette[13]);
  // Nothing else is drawn: the others are melted or too small for a ring.
  EXPECT_EQ(t.h.at(600, 400), t.h.layer.screen.palette[1]);
}
