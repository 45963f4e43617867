// The start-up values of the shared tables and settings, and the game's
// table indexing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "machine/errors.h"

using namespace topiary;

// The constant tables by what they are for, not element by element.
TEST(StartupTables, NotesAreACMajorScaleEveryEightObjects) {
  test::GameOnHeadless t;
  const Game& g = t.g;
  const std::set<float> scale = {0, 2, 4, 5, 7, 9, 11, 12};  // C D E F G A B C
  std::vector<float> octave;
  for (float k = 1; k <= 8; ++k) octave.push_back(g.NoteTable(k));
  EXPECT_EQ(octave, std::vector<float>(scale.begin(), scale.end())) << "objects 1..8 climb the scale once";
  for (float k = 9; k <= 100; ++k) EXPECT_EQ(g.NoteTable(k), g.NoteTable(k - 8)) << k;
  EXPECT_EQ(g.NoteTable(6), 9) << "stone 6 sounds A, note 69";
  EXPECT_EQ(g.NoteTable(100), 5) << "the last snow patch sounds F";
}

TEST(StartupTables, TreesShrinkAlongTheStonesAndCycleTheirColours) {
  test::GameOnHeadless t;
  const Game& g = t.g;
  // The first plain stones get the largest trees: never growing along the
  // table, 24 twice, 20 six times, 16 twelve times, 10 for the other thirty.
  std::map<float, int> radii;
  for (float k = 1; k <= 50; ++k) {
    ++radii[g.TreeRadius(k)];
    if (k > 1) {
      EXPECT_LE(g.TreeRadius(k), g.TreeRadius(k - 1)) << k;
    }
  }
  EXPECT_EQ(radii, (std::map<float, int>{{24, 2}, {20, 6}, {16, 12}, {10, 30}}));
  // Colours 4..11 in turn, with a second 4 at each turn: every tree colour
  // is one of those and follows its neighbour by one, or starts again at 4.
  for (float k = 1; k <= 50; ++k) {
    const float c = g.TreeColour(k);
    EXPECT_TRUE(c >= 4 && c <= 11) << k << ": " << c;
    if (k > 1) {
      EXPECT_TRUE(c == g.TreeColour(k - 1) + 1 || c == 4) << k << ": " << c;
    }
  }
  EXPECT_EQ(g.TreeColour(1), 4) << "with five coins, TREE(11) is drawn in colour 4";
}

TEST(StartupTables, SnowPatchesAreLargeForTheFirstTwenty) {
  test::GameOnHeadless t;
  for (float k = 1; k <= 100; ++k) EXPECT_EQ(t.g.SnowRadius(k), k <= 20 ? 14 : 10) << k;
}

TEST(StartupTables, MenuTextsFillThirtyNineColumnsEach) {
  test::GameOnHeadless t;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const std::string& text = t.g.MenuText(i);
    EXPECT_EQ(text.size(), 39u);
    Layer& io = t.h.layer;
    io.set_cursor(0, 3);
    io.print_text(text, Ending::none);
    EXPECT_EQ(io.screen.cursor_column, 39);
  }
  EXPECT_EQ(text_row_utf8(t.h.layer.screen, 3), std::string(" I  終  了        :  End               ") + std::string(41, ' '));
  EXPECT_TRUE(t.g.MenuText(0).empty());
  EXPECT_TRUE(t.g.MenuText(7).empty());
}

TEST(GameTables, IndexByTheNearestWholeNumberWithinTheirRoom) {
  test::GameOnHeadless t;
  Game& g = t.g;
  g.MoverX(1.5f) = 7;   // half away from zero: element 2
  g.MoverX(0.49f) = 3;  // element 0 exists
  g.MoverX(101) = 9;    // the work list has room for 0..101
  EXPECT_EQ(g.MoverX.element[2], 7);
  EXPECT_EQ(g.MoverX.element[0], 3);
  EXPECT_EQ(g.MoverX.element[101], 9);
  g.LayoutX(4, 100) = 1;  // layouts: gardens up to 4
  g.LayoutColour(7, 100) = 1;
  for (auto bad : {+[](Game& x) { x.MoverX(102) = 0; }, +[](Game& x) { x.MoverX(-0.5f) = 0; },
                   +[](Game& x) { x.LayoutX(5, 1) = 0; }, +[](Game& x) { x.ObjState(101) = 0; },
                   +[](Game& x) { x.MoverVX(21) = 0; }}) {
    try {
      bad(g);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number, 5);
    }
  }
}
