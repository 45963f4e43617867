// Boxes, ellipses, palette registers and clipping on the headless screen.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "fixture.h"
#include "machine/errors.h"

using namespace topiary;
using test::Headless;

namespace {

// Graphics points (y up) painted in `colour` on the screen image.
std::set<std::pair<int, int>> painted(const Headless& h, Rgb colour) {
  // The set is ordered by x, then y, and holds each point once, so its size is the painted area in
  // pixels.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kWidth; ++x)
      if (h.at(x, y) == colour) out.insert({x, y});
  return out;
}

struct Bounds {
  // The limits start inside out so that the first point replaces all four; an empty set leaves x1
  // below x0.
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
};
Bounds bounds(const std::set<std::pair<int, int>>& s) {
  Bounds b;
  for (auto [x, y] : s) {
    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
  }
  return b;
}

const Rgb kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0);

}  // namespace

TEST(FillBox, EitherCornerOrderPaintsTheSamePixelsEdgesIncluded) {
  // The corners come as lower left to upper right, the reverse, and one mixed pair where x rises
  // while y falls.
  for (auto [x1, y1, x2, y2] : {std::array<float, 4>{600, 0, 639, 190}, {639, 190, 600, 0}, {600, 190, 639, 0}}) {
    Headless h;
    h.layer.fill_box(x1, y1, x2, y2, 15);
    auto s = painted(h, kWhite);
    // Both edges count: 639 - 600 + 1 = 40 columns and 190 - 0 + 1 = 191 rows.
    EXPECT_EQ(s.size(), 40u * 191u);
    Bounds b = bounds(s);
    EXPECT_EQ(b.x0, 600);
    EXPECT_EQ(b.x1, 639);
    EXPECT_EQ(b.y0, 0);
    EXPECT_EQ(b.y1, 190);
    // Lower-right corner of the window: the plane's y points up.
    EXPECT_EQ(h.layer.screen.screen_pixel(639, 431), kWhite);
    // screen_pixel counts rows downwards, so y = 190 is row 431 - 190 = 241, and row 240 is the
    // first one above the box.
    EXPECT_EQ(h.layer.screen.screen_pixel(639, 240), kBlack);
  }
}

// This is not the rule of to_whole32, which takes 2.5 to 3; swapping one conversion for the other
// would shift box edges by a pixel.
TEST(FillBox, CoordinatesRoundHalfToEvenAndClip) {
  Headless h;
  // 2.5 -> 2 and 5.5 -> 6: columns 2..6.
  h.layer.fill_box(2.5f, 10, 5.5f, 10, 15);
  auto s = painted(h, kWhite);
  Bounds b = bounds(s);
  EXPECT_EQ(b.x0, 2);
  EXPECT_EQ(b.x1, 6);
  EXPECT_EQ(s.size(), 5u);
  // Far outside the plane: clipped, no error, nothing else touched.
  h.layer.fill_box(-100, -100, 800, 480, 5);
  EXPECT_EQ(painted(h, rgb(255, 0, 0)).size(), 640u * 432u);
  // A box wholly beyond the right edge must vanish, not be squeezed onto column 639.
  h.layer.fill_box(700, 10, 900, 20, 15);
  EXPECT_EQ(painted(h, kWhite).size(), 0u);
}

TEST(Ellipse, CircleOfRadiusRIsTwoRWideAndHighAndSymmetric) {
  for (int r : {1, 2, 8, 9, 10, 34}) {
    Headless h;
    // The width 2r is even, so no pixel is the exact middle. With r = 8 the circle covers x 292 to
    // 307 and y 193 to 208: one column short on the right and, as y points up, one row short at
    // the bottom.
    const int cx = 300, cy = 200;
    h.layer.draw_ellipse(cx, cy, static_cast<float>(r), 15, 1, true);
    auto s = painted(h, kWhite);
    Bounds b = bounds(s);
    // The box's right column and bottom row stay outside.
    EXPECT_EQ(b.x0, cx - r) << r;
    EXPECT_EQ(b.x1, cx + r - 1) << r;
    EXPECT_EQ(b.y0, cy - r + 1) << r;
    EXPECT_EQ(b.y1, cy + r) << r;
    for (auto [x, y] : s) {
      // The mirror point is taken about the painted bounds, not about cx and cy, which lie half a
      // pixel off the true middle. The third lookup swaps x and y within the box, so the two
      // diagonals are checked as well.
      int mx = b.x0 + b.x1 - x, my = b.y0 + b.y1 - y;
      EXPECT_TRUE(s.count({mx, y}) && s.count({x, my}) && s.count({y - b.y0 + b.x0, x - b.x0 + b.y0}))
          << "r=" << r << " at " << x << "," << y;
    }
  }
}

TEST(Ellipse, OutlineIsAConnectedOnePixelRingAndFilledIsOutlinePlusInterior) {
  for (int r : {3, 9, 20, 34}) {
    // Each shape gets a screen of its own, since both are white and could not be told apart on
    // one.
    Headless filled_h, outline_h;
    filled_h.layer.draw_ellipse(320, 216, static_cast<float>(r), 15, 1, true);
    outline_h.layer.draw_ellipse(320, 216, static_cast<float>(r), 15, 1, false);
    auto disc = painted(filled_h, kWhite), ring = painted(outline_h, kWhite);
    auto in_disc = [&](int x, int y) { return disc.count({x, y}) > 0; };
    for (auto [x, y] : ring) {
      EXPECT_TRUE(in_disc(x, y));
      // Each ring pixel borders the outside.
      EXPECT_FALSE(in_disc(x + 1, y) && in_disc(x - 1, y) && in_disc(x, y + 1) && in_disc(x, y - 1));
      // One pixel thin: no 2x2 block of ring pixels.
      EXPECT_FALSE(ring.count({x + 1, y}) && ring.count({x, y + 1}) && ring.count({x + 1, y + 1}));
    }
    // This is the converse of the loop above: a disc pixel missing from the ring has all four
    // neighbours in the disc. Together the two loops prove that the ring is exactly the disc's
    // border, so a change to one drawing mode must be matched in the other.
    for (auto [x, y] : disc)
      if (!ring.count({x, y})) {
        EXPECT_TRUE(in_disc(x + 1, y) && in_disc(x - 1, y) && in_disc(x, y + 1) && in_disc(x, y - 1));
      }
    // 8-connected: a flood fill from one ring pixel reaches all of them.
    std::set<std::pair<int, int>> seen{*ring.begin()};
    std::vector<std::pair<int, int>> todo{*ring.begin()};
    // A pixel is pushed only when its insertion into `seen` is new, so each is visited once and
    // the loop ends.
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (ring.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second) todo.push_back({x + dx, y + dy});
    }
    EXPECT_EQ(seen.size(), ring.size()) << "r=" << r;
    EXPECT_EQ(bounds(ring).x1 - bounds(ring).x0 + 1, 2 * r);
  }
}

TEST(Ellipse, AspectHalfGivesAFlatEllipse) {
  Headless h;
  // The radius is the horizontal one and the aspect scales the height: 2 * 34 = 68 wide and 2 * 17
  // = 34 high. The left edge is 300 - 34 = 266 and the top 203 + 17 = 220.
  h.layer.draw_ellipse(300, 203, 34, 15, 0.5f, true);
  Bounds b = bounds(painted(h, kWhite));
  EXPECT_EQ(b.x1 - b.x0 + 1, 68);
  EXPECT_EQ(b.y1 - b.y0 + 1, 34);
  EXPECT_EQ(b.x0, 266);
  EXPECT_EQ(b.y1, 220);
}

TEST(Ellipse, ClipsAtTheEdgesOfThePlane) {
  Headless h;
  h.layer.draw_ellipse(0, 0, 50, 15, 1, true);
  // The farthest point of the plane is about 771 from this centre, so an outline of radius 1000
  // lies wholly outside and must leave the white quarter disc as it was.
  h.layer.draw_ellipse(639, 431, 1000, 14, 1, false);
  auto s = painted(h, kWhite);
  EXPECT_TRUE(s.count({0, 0}));
  // The clipped circle keeps its usual right edge, cx + r - 1 = 49.
  EXPECT_TRUE(s.count({49, 0}));
  EXPECT_FALSE(s.count({50, 0}));
}

TEST(Palette, DrawnPixelsKeepTheirColourAndLaterDrawingUsesTheNewLevels) {
  Headless h;
  h.layer.fill_box(0, 0, 9, 9, 4);
  // Pixels keep the colour they were drawn with, not the register number, so changing register 4
  // affects only later drawing.
  h.layer.set_palette_rgb(4, 10, 20, 30);
  EXPECT_EQ(h.at(5, 5), rgb(128, 0, 0));
  h.layer.fill_box(20, 0, 29, 9, 4);
  EXPECT_EQ(h.at(25, 5), rgb(10, 20, 30));
  // The code is not a register number: code 5 gives rgb(0, 255, 255), while register 5 in the
  // clipping test above paints rgb(255, 0, 0).
  h.layer.set_palette_code(4, 5);
  h.layer.draw_ellipse(100, 100, 5, 4, 1, true);
  EXPECT_EQ(h.at(100, 100), rgb(0, 255, 255));
}

TEST(Palette, ClearingStaysBlackWhateverRegisterZeroHolds) {
  Headless h;
  h.layer.set_palette_rgb(0, 200, 100, 50);
  // Filling with colour 0 does use the register's new levels; only the clear below ignores them.
  h.layer.fill_box(0, 0, 639, 431, 0);
  EXPECT_EQ(h.at(10, 10), rgb(200, 100, 50));
  h.layer.clear_screen(ClearMode::all);
  EXPECT_EQ(h.at(10, 10), kBlack);
  EXPECT_EQ(h.plane_at(10, 10), kBlack);
}

TEST(DrawingErrors, OutOfRangeArgumentsAreErrorFive) {
  Headless h;
  // Returns the error number, or 0 when nothing is thrown, so the last two checks also show which
  // limits are accepted.
  auto number = [](auto&& call) {
    try {
      call();
    } catch (const RuntimeError& e) {
      return e.number;
    }
    return 0;
  };
  Layer& io = h.layer;
  // Colours outside 0 to 15 are errors, unlike coordinates outside the plane, which are clipped.
  EXPECT_EQ(number([&] { io.fill_box(0, 0, 1, 1, 16); }), 5);
  EXPECT_EQ(number([&] { io.fill_box(0, 0, 1, 1, -1); }), 5);
  EXPECT_EQ(number([&] { io.draw_ellipse(5, 5, -1, 3, 1, true); }), 5);
  EXPECT_EQ(number([&] { io.draw_ellipse(5, 5, 3, 3, -0.5f, false); }), 5);
  EXPECT_EQ(number([&] { io.set_palette_rgb(16, 0, 0, 0); }), 5);
  EXPECT_EQ(number([&] { io.set_palette_rgb(3, 0, 256, 0); }), 5);
  EXPECT_EQ(number([&] { io.set_palette_rgb(3, -1, 0, 0); }), 5);
  EXPECT_EQ(number([&] { io.set_palette_code(3, 8); }), 5);
  EXPECT_EQ(number([&] { io.set_text_colour(16); }), 5);
  EXPECT_EQ(number([&] { io.set_cursor(80, 0); }), 5);
  EXPECT_EQ(number([&] { io.set_cursor(0, 24); }), 5);
  EXPECT_EQ(number([&] { io.set_cursor(-1, 0); }), 5);
  // The last cell of 80 columns by 24 rows is still valid, as is a radius of zero below.
  EXPECT_EQ(number([&] { io.set_cursor(79, 23); }), 0);
  EXPECT_EQ(number([&] { io.draw_ellipse(5, 5, 0, 3, 1, true); }), 0);
}
