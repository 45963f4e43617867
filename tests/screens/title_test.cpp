// The title emblem's three styles, the zoom and the demonstration ring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "palette/palettes.h"
#include "machine/codepage.h"
#include "pump_probe.h"
#include "screens/title.h"
#include "state/tables.h"

using namespace topiary;

namespace {

// Graphics pixel (x, y up) of the plane.
Rgb plane_at(const Screen& s, int x, int y) { return s.plane_pixel(x, Screen::kHeight - 1 - y); }

}  // namespace

// The emblem's three styles, by places whose colour follows from its shape
// alone: a body of radius r (half as tall, aspect 0.5) and two spots 0.6 r
// to the left of its centre, r / 5.5 above and below it, of radius r / 4
// (r / 4 - 1 for the filled emblem).
TEST(Title, EmblemStylesDrawBodyAndSpotsAtTheirPlaces) {
  enum Want { body, spot_dark, empty, lit_nearby };
  struct Point {
    int x, y;
    Want want;
    const char* where;
  };
  struct Case {
    const char* what;
    std::function<void(Game&)> emblem;
    int colour;
    std::vector<Point> points;
  };
  const std::vector<Case> cases = {
      {"MOSX, r 20 at (300, 200): filled, dark spots at (288, 196.4) and (288, 203.6)",
       [](Game& g) { MOSX(g, 13, 300, 200, 20); }, 13,
       {{300, 200, body, "centre"},
        {288, 196, spot_dark, "spot 1"},
        {288, 204, spot_dark, "spot 2"},
        {288, 200, body, "between the spots"},
        {310, 206, body, "right half"},
        {323, 200, empty, "right of the body"},
        {276, 200, empty, "left of the body"},
        {300, 213, empty, "above the body (half as tall)"}}},
      {"MOSX1, r 70 at (300, 203): outlines only",
       [](Game& g) { MOSX1(g, 15, 300, 203, 70); }, 15,
       {{300, 203, empty, "inside the body"},
        {258, 216, empty, "inside spot 2"},
        {258, 190, empty, "inside spot 1"},
        {300, 238, lit_nearby, "top of the body, 35 up"},
        {370, 203, lit_nearby, "right end of the body"},
        {276, 216, lit_nearby, "right end of spot 2, 17.5 from its centre"}}},
      {"MOSX2, r 70 at (300, 203): outline body, filled spots",
       [](Game& g) { MOSX2(g, 15, 300, 203, 70); }, 15,
       {{300, 203, empty, "inside the body"},
        {258, 203, empty, "between the spots"},
        {258, 216, body, "spot 2"},
        {258, 190, body, "spot 1"},
        {370, 203, lit_nearby, "right end of the body"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::GameOnHeadless t;
    c.emblem(t.g);
    const Screen& s = t.h.layer.screen;
    const Rgb colour = s.palette[static_cast<size_t>(c.colour)];
    for (const Point& p : c.points) {
      SCOPED_TRACE(p.where);
      if (p.want == lit_nearby) {
        // An outline's pixels fall within a pixel or two of the exact curve.
        bool lit = false;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) lit = lit || plane_at(s, p.x + dx, p.y + dy) == colour;
        EXPECT_TRUE(lit) << "nothing drawn near (" << p.x << ", " << p.y << ")";
      } else {
        const Rgb want = p.want == body ? colour : p.want == spot_dark ? s.palette[0] : kBackground;
        EXPECT_EQ(plane_at(s, p.x, p.y), want) << "(" << p.x << ", " << p.y << ")";
      }
    }
    EXPECT_EQ(t.h.backend.elapsed(), 0u) << "drawing alone never waits";
  }
}

// An outline emblem drawn again in colour 0 leaves the screen as it was.
TEST(Title, AnOutlineEmblemRedrawnInColourZeroErasesItself) {
  test::GameOnHeadless t, blank;
  MOSX1(t.g, 15, 300, 203, 70);
  ASSERT_FALSE(test::same_plane(t.h.layer.screen, blank.h.layer.screen));
  MOSX1(t.g, 0, 300, 203, 70);
  EXPECT_TRUE(test::same_plane(t.h.layer.screen, blank.h.layer.screen));
}

TEST(Title, ZoomShowsEightFramesOneAtATimeAndLeavesOnlyTheLastEmblemAndTheWord) {
  test::ProbedGame t;
  set_startup_values(t.g);
  const int sizes[8] = {14, 22, 30, 38, 46, 54, 62, 70};
  // Which frames are up at each pump.
  std::vector<int> seen;  // frame sizes in the order they appeared
  bool overlap = false;
  t.backend.on_pump = [&](uint64_t, const Screen& s) {
    int lit = 0, size = 0;
    for (int r : sizes)
      if (plane_at(s, 300 + r - 1, 203) == s.palette[15]) ++lit, size = r;  // right-hand edge
    if (lit > 1) overlap = true;
    if (lit == 1 && (seen.empty() || seen.back() != size)) seen.push_back(size);
  };
  t.layer.clear_screen(ClearMode::all);
  FZMMS(t.g, t.g.TitleColour, to_cp932("Hedgerow"));
  t.backend.on_pump = nullptr;

  EXPECT_EQ(seen, std::vector<int>(sizes, sizes + 8));
  EXPECT_FALSE(overlap) << "a frame stayed up while the next was shown";
  // Eight pauses of 15 ms and one of 500, each 2 clock readings longer.
  EXPECT_EQ(t.backend.elapsed(), 8u * 17 + 502);

  // Only the last emblem, in outline with filled spots, is left.
  test::GameOnHeadless reference;
  MOSX2(reference.g, 15, 300, 203, 70);
  EXPECT_TRUE(test::same_plane(t.layer.screen, reference.h.layer.screen));

  const Screen& s = t.layer.screen;
  for (int row = 0; row < Screen::kRows; ++row) {
    const std::string want = row == 12 ? std::string(36, ' ') + "Hedgerow" + std::string(36, ' ') : std::string(80, ' ');
    EXPECT_EQ(text_row_utf8(s, row), want) << "row " << row;
  }
}

// Each emblem is seen at the pump after it is drawn, at its place on the
// ring and in the colour its register had then: the start-up colours in
// pass 1, rotated by one place in pass 2 and by two in pass 3.
TEST(Title, DemonstrationLaysThreeRingsOf45AndLeavesTheMenuBrights) {
  test::ProbedGame t;
  set_startup_values(t.g);
  PALET2(t.g);  // a garden palette, as the menu meets it after a game
  const auto before = t.layer.screen.palette;
  const int bright[8] = {0, 3, 9, 11, 5, 7, 13, 15};  // ColourMap16(1..7)
  const int fixed[8] = {0, 1, 4, 5, 2, 3, 6, 7};      // ColourMap8(1..7)

  int drawn = 0;
  uint64_t generation = t.layer.screen.generation();
  std::vector<std::string> wrong;
  t.backend.on_pump = [&](uint64_t, const Screen& s) {
    if (s.generation() == generation) return;
    generation = s.generation();
    const int pass = drawn / 45 + 1, j = drawn % 45;
    ++drawn;
    if (pass > 3) return;
    const double a = -8.0 * j * 3.14159 / 180;
    const int x = static_cast<int>(std::lround(110 * std::cos(a) + 300));
    const int y = static_cast<int>(std::lround(110 * std::sin(a) + 203));
    const int n = j % 7 + 1;
    const Rgb want = pass == 1 ? before[static_cast<size_t>(bright[n])]
                               : kFixedColours[static_cast<size_t>(fixed[(n + pass - 2) % 7 + 1])];
    if (plane_at(s, x, y) != want)
      wrong.push_back("pass " + std::to_string(pass) + " emblem " + std::to_string(j));
  };
  DEMOS(t.g);
  t.backend.on_pump = nullptr;

  EXPECT_EQ(drawn, 135);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " emblems out of place or colour, first " << wrong.front();
  EXPECT_EQ(t.backend.elapsed(), 135u * 7) << "one 5 ms pause per emblem";

  // Worked values: the first emblem at (410, 203), the last just above it.
  const Screen& s = t.layer.screen;
  EXPECT_EQ(plane_at(s, 410 + 8, 203), kFixedColours[static_cast<size_t>(fixed[3])]);  // j 0 in pass 3
  EXPECT_EQ(plane_at(s, 300, 203), kBackground) << "the middle of the ring stays empty";

  for (int k = 1; k <= 7; ++k)
    EXPECT_EQ(s.palette[static_cast<size_t>(bright[k])], kFixedColours[static_cast<size_t>(fixed[k])]) << k;
  for (int reg : {0, 1, 2, 4, 6, 8, 10, 12, 14}) EXPECT_EQ(s.palette[static_cast<size_t>(reg)], before[static_cast<size_t>(reg)]) << reg;
}
