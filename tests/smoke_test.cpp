/*
 * Fills a box and prints a line, then checks one pixel and the cursor row.
 */
#include <gtest/gtest.h>

#include "fixture.h"

using namespace topiary;

TEST(Smoke, DrawsAndPrints) {
  test::Headless h;
  h.layer.fill_box(600, 0, 639, 190, 15);
  EXPECT_EQ(h.at(600, 0), rgb(255, 255, 255));
  h.layer.print_text(to_cp932("メ ニ ュ"), Ending::new_line);
  EXPECT_EQ(h.layer.screen.cursor_row, 1);
}
