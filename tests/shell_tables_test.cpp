// The start-up values of the shared tables and settings, and the game's
// table indexing.
#include <gtest/gtest.h>

#include <map>

#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "platform/errors.h"

using namespace topiary;

TEST(StartupTables, HoldTheValuesTheGameReadsByObjectAndTreeNumber) {
  test::GameOnHeadless t;
  const Game& g = t.g;
  // Notes: a C major scale from C to C per eight objects.
  EXPECT_EQ(g.NoteTable(1), 0);
  EXPECT_EQ(g.NoteTable(6), 9);   // stone 6 sounds A (note 69)
  EXPECT_EQ(g.NoteTable(8), 12);  // stone 8 sounds high C (note 72)
  EXPECT_EQ(g.NoteTable(13), 7);  // object 13 sounds G (note 67)
  EXPECT_EQ(g.NoteTable(100), 5);
  // Tree radii: 24 twice, 20 six times, 16 twelve times, 10 thirty times.
  std::map<float, int> radii;
  for (int k = 1; k <= 50; ++k) ++radii[g.TreeRadius(k)];
  EXPECT_EQ(radii, (std::map<float, int>{{24, 2}, {20, 6}, {16, 12}, {10, 30}}));
  EXPECT_EQ(g.TreeRadius(2), 24);
  EXPECT_EQ(g.TreeRadius(3), 20);
  EXPECT_EQ(g.TreeRadius(21), 10);
  EXPECT_EQ(g.TreeColour(1), 4);
  EXPECT_EQ(g.TreeColour(10), 4);
  EXPECT_EQ(g.TreeColour(50), 8);
  EXPECT_EQ(g.SnowRadius(20), 14);
  EXPECT_EQ(g.SnowRadius(21), 10);
  EXPECT_EQ(g.SnowRadius(45), 10);
  EXPECT_EQ(g.TitleColour, 15);
  EXPECT_EQ(g.MoverColour(1), 15);
  EXPECT_EQ(g.BackColour(1), 1);
  EXPECT_EQ(g.WallBounce(4), 1);
  EXPECT_EQ(g.ObjBounce(100), 1);
  EXPECT_EQ(g.StepDelayMs, 5);
  EXPECT_FLOAT_EQ(g.TimeStep, 0.06f);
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
