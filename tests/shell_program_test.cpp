// The program as it stands: lays out the gardens, shows garden 1 with its
// panel and ends at a key.
#include <gtest/gtest.h>

#include "fixture.h"
#include "inspect/snapshot.h"
#include "shell/program.h"

using namespace topiary;

TEST(Program, ShowsGardenOneAndEndsAtAKey) {
  test::Headless h;
  h.backend.load_script("500 key a\n5000 key Enter\n");  // the first key comes before the prompt
  EXPECT_EQ(run_program(h.layer), 0);
  EXPECT_EQ(h.backend.elapsed(), 5000u);
  const Screen& s = h.layer.screen;
  EXPECT_EQ(text_row_utf8(s, 22).substr(29, 16), "* Push any key *");
  EXPECT_EQ(text_row_utf8(s, 5).substr(0, 6), "Garden");
  EXPECT_EQ(s.cell(2, 6).colour, 15);  // garden 1 reversed
  EXPECT_EQ(text_row_utf8(s, 15), std::string(80, ' '));  // the layout message is gone
  EXPECT_EQ(h.at(300, 10), rgb(0, 140, 0));               // the wall band in the garden palette
}
