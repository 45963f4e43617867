// Laying out gardens: the exact draws, the distances every garden keeps, and
// how the time of day enters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "garden/layout.h"
#include "garden/walls.h"
#include "garden_fixture.h"
#include "inspect/snapshot.h"
#include "machine/trig.h"
#include "state/helpers.h"

using namespace topiary;

namespace {

// SETFD reads the time of day after its one-second message (1002 virtual
// ms), so a day that starts one second earlier makes it read `second`.
HeadlessOptions reading_second(int second, uint32_t clock_start = 0) {
  return HeadlessOptions{clock_start, {12, 0, (second + 59) % 60}};
}

int seconds_now(Layer& io) { return static_cast<int>(text_to_number(right_text(io.time_text(), 2))); }

std::vector<float> stored_layouts(const Game& g) {
  std::vector<float> out;
  for (int garden = 1; garden <= 3; ++garden)
    for (int i = 1; i <= 100; ++i)
      for (float v : {g.LayoutX(garden, i), g.LayoutY(garden, i), g.LayoutR(garden, i), g.LayoutColour(garden, i)})
        out.push_back(v);
  return out;
}

double distance(const Game& g, int garden, int i, int j) {
  return std::hypot(double(g.LayoutX(garden, i)) - g.LayoutX(garden, j),
                    double(g.LayoutY(garden, i)) - g.LayoutY(garden, j));
}

// The game's generator, written out again: seed x 7AB34155 + 4C19ABE3, the
// 23 high bits as a fraction, zero skipped.
struct Lcg {
  uint32_t seed;
  float next() {
    for (;;) {
      seed = seed * 0x7AB34155u + 0x4C19ABE3u;
      if (uint32_t bits = seed >> 9) return static_cast<float>(bits) / 8388608.0f;
    }
  }
};

}  // namespace

// Expected values from tests/data/garden/reference_layout.py 204 17 and
// 204 24, a separate Python model of the generation that rounds every
// operation to float32 (hex digits are the exact stored floats). The seed
// after the last draw checks that exactly as many draws were made. At second
// 24, disc 3 of garden 2 is one float step off (x 0x1.445f36p+7) if the
// cosine is glibc's cosf instead of the correctly rounded one.
TEST(Setfd, GivesTheGardensOfAnIndependentModelBitForBit) {
  struct Expected {
    int second, garden, object;
    float x, y, r, colour;
  };
  const Expected expected[] = {
      {17, 1, 1, 0x1.030296p+8f, 0x1.97fbecp+7f, 34, 13},    // 259.010101, 203.992035
      {17, 1, 2, 0x1.972e56p+7f, 0x1.9597eap+7f, 34, 13},    // 203.590500, 202.796707
      {17, 1, 3, 0x1.763d30p+7f, 0x1.d6202ep+7f, 34, 13},    // 187.119507, 235.062851
      {17, 1, 4, 0x1.b76690p+7f, 0x1.0c5ef4p+8f, 34, 13},    // 219.700317, 268.370911
      {17, 1, 5, 0x1.1ae59ap+8f, 0x1.f40372p+7f, 34, 13},    // 282.896881, 250.006729
      {17, 1, 6, 0x1.a250cap+8f, 0x1.3ee300p+8f, 10, 14},    // 418.315582, 318.886719
      {17, 1, 7, 0x1.b0c872p+8f, 0x1.0d83cap+8f, 10, 14},    // 432.782990, 269.514801
      {17, 1, 55, 0x1.7e07b0p+7f, 0x1.8ee5b0p+6f, 10, 14},   // 191.015015, 99.724304
      {17, 1, 56, 0x1.e72386p+8f, 0x1.f8c490p+7f, 14, 13},   // 487.138763, 252.383911
      {17, 1, 76, 0x1.6fe2b6p+8f, 0x1.4ea7cep+7f, 10, 13},   // 367.885590, 167.327744
      {17, 1, 100, 0x1.9b0ea2p+8f, 0x1.8c10a0p+5f, 10, 13},  // 411.057159, 49.508118
      {17, 2, 1, 0x1.216ce0p+8f, 0x1.1fe54cp+8f, 34, 13},    // 289.425293, 287.895691
      {17, 3, 100, 0x1.93b22ap+6f, 0x1.cf2754p+7f, 10, 13},  // 100.923988, 231.576813
      {24, 2, 1, 0x1.8e93a6p+7f, 0x1.e1510ap+7f, 34, 13},    // 199.288376, 240.658279
      {24, 2, 2, 0x1.94ae22p+7f, 0x1.266ae6p+8f, 34, 13},    // 202.340103, 294.417572
      {24, 2, 3, 0x1.445f34p+7f, 0x1.5ada46p+8f, 34, 13},    // 162.185944, 346.852631
      {24, 2, 4, 0x1.8c8b8cp+7f, 0x1.5cba56p+8f, 34, 13},    // 198.272552, 348.727875
      {24, 2, 5, 0x1.bf5104p+7f, 0x1.08638ap+8f, 34, 13},    // 223.658234, 264.388824
  };
  for (auto [second, end_seed] : {std::pair{17, 2324473255u}, std::pair{24, 2824485448u}}) {
    SCOPED_TRACE(testing::Message() << "second " << second);
    test::GameOnHeadless t(reading_second(second));
    SETFD(t.g, 3, t.g.ObjectCount);
    ASSERT_EQ(seconds_now(t.h.layer), second);
    EXPECT_EQ(t.h.layer.random.seed, end_seed);
    for (const Expected& e : expected) {
      if (e.second != second) continue;
      SCOPED_TRACE(testing::Message() << "garden " << e.garden << ", object " << e.object);
      EXPECT_EQ(t.g.LayoutX(e.garden, e.object), e.x);
      EXPECT_EQ(t.g.LayoutY(e.garden, e.object), e.y);
      EXPECT_EQ(t.g.LayoutR(e.garden, e.object), e.r);
      EXPECT_EQ(t.g.LayoutColour(e.garden, e.object), e.colour);
    }
  }
}

TEST(Setfd, ShowsItsMessageForASecondAndLeavesTheLastGardenInTheWorkList) {
  test::GameOnHeadless t(reading_second(5));
  float n = 0;
  SETFD(t.g, 3, n);
  EXPECT_EQ(n, 100);
  const Screen& screen = t.h.layer.screen;
  EXPECT_EQ(text_row_utf8(screen, 15).substr(30, 17), " Lay out Gardens ");
  for (int c = 30; c < 47; ++c) EXPECT_EQ(screen.cell(c, 15).colour, 15) << c;
  EXPECT_EQ(screen.cell(29, 15).colour, 7);
  EXPECT_EQ(screen.text_colour, 7);
  // WAIT1(1000): a start reading and 1001 more, one virtual ms each.
  EXPECT_EQ(t.h.backend.elapsed(), 1002u);
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(t.g.MoverX(i), t.g.LayoutX(3, i));
    EXPECT_EQ(t.g.MoverY(i), t.g.LayoutY(3, i));
    EXPECT_EQ(t.g.MoverR(i), t.g.LayoutR(3, i));
  }
  EXPECT_EQ(t.g.MoverR(1), 34);
}

TEST(Setfd, TheSameSeedAndSecondGiveTheSameGardensWhateverTheClock) {
  test::GameOnHeadless a(reading_second(42, 0)), b(reading_second(42, 0xFFFFFF00u));
  SETFD(a.g, 3, a.g.ObjectCount);
  SETFD(b.g, 3, b.g.ObjectCount);
  EXPECT_EQ(stored_layouts(a.g), stored_layouts(b.g));
}

TEST(Setfd, TwoLayoutsInTheSameSecondDiffer) {
  test::GameOnHeadless t(reading_second(30));
  SETFD(t.g, 3, t.g.ObjectCount);
  ASSERT_EQ(seconds_now(t.h.layer), 30);
  std::vector<float> first = stored_layouts(t.g);
  // A minute later, so the clock shows the same second again.
  WAIT1(t.g, 58998);
  SETFD(t.g, 3, t.g.ObjectCount);
  ASSERT_EQ(seconds_now(t.h.layer), 30);
  std::vector<float> second = stored_layouts(t.g);
  int same_positions = 0;
  for (size_t k = 0; k < first.size(); k += 4) same_positions += first[k] == second[k];
  EXPECT_EQ(same_positions, 0);
}

TEST(Setfd, EveryGardenKeepsItsObjectsApartAndInsideTheWalls) {
  test::GameOnHeadless t(reading_second(0));
  Game& g = t.g;
  double tightest_stone_gap = 1e9, tightest_snow_gap = 1e9;
  const double eps = 1e-3;  // the game compares in single precision
  for (int run = 0; run < 30; ++run) {
    SETFD(g, 3, g.ObjectCount);
    for (int garden = 1; garden <= 3; ++garden) {
      SCOPED_TRACE(testing::Message() << "run " << run << ", garden " << garden);
      for (int i = 1; i <= 100; ++i) {
        const float x = g.LayoutX(garden, i), y = g.LayoutY(garden, i), r = g.LayoutR(garden, i);
        const float want_r = i <= 5 ? 34 : i <= 55 ? 10 : i <= 75 ? 14 : 10;
        ASSERT_EQ(r, want_r) << i;
        ASSERT_EQ(g.LayoutColour(garden, i), i >= 6 && i <= 55 ? 14 : 13) << i;
        // A pixel to spare from every wall.
        ASSERT_GE(x - r, 81) << i;
        ASSERT_LE(x + r, 539) << i;
        ASSERT_GE(y - r, 17) << i;
        ASSERT_LE(y + r, 415) << i;
        for (int j = 1; j < i; ++j) {
          const double slack = distance(g, garden, i, j) - r - g.LayoutR(garden, j);
          if (i <= 5) {
            ASSERT_GE(distance(g, garden, i, j), 34 - eps) << i << " " << j;
          } else if (i <= 55) {
            ASSERT_GE(slack, 20 - eps) << i << " " << j;  // a rover's width between
            tightest_stone_gap = std::min(tightest_stone_gap, slack);
          } else {
            ASSERT_GE(slack, -eps) << i << " " << j;  // may touch, never overlap
            tightest_snow_gap = std::min(tightest_snow_gap, slack);
          }
        }
      }
    }
    // The zone of the last garden laid out is still in the zone tables.
    for (int i = 1; i <= 5; ++i)
      ASSERT_LE(std::hypot(double(g.LayoutX(3, i)) - g.ZoneX(1), double(g.LayoutY(3, i)) - g.ZoneY(1)), 66 + eps);
  }
  // The bounds are really what the rejections stop at.
  EXPECT_LT(tightest_stone_gap, 21);
  EXPECT_LT(tightest_snow_gap, 0.5);
}

TEST(PondZone, DiscsCrowdWithin66OfACentreInsideTheInsetRange) {
  test::GameOnHeadless t;
  Game& g = t.g;
  g.ZoneRadius(1) = 100;
  for (int run = 0; run < 300; ++run) {
    DZONE(g, 1);
    PZONE(g, 1, 1, 34, 5);
    ASSERT_GE(g.ZoneX(1), 181);
    ASSERT_LE(g.ZoneX(1), 439);
    ASSERT_GE(g.ZoneY(1), 117);
    ASSERT_LE(g.ZoneY(1), 315);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_LE(std::hypot(double(g.ZoneItemX(i)) - g.ZoneX(1), double(g.ZoneItemY(i)) - g.ZoneY(1)), 66 + 1e-3);
      for (int j = 1; j < i; ++j)
        ASSERT_GE(std::hypot(double(g.ZoneItemX(i)) - g.ZoneItemX(j), double(g.ZoneItemY(i)) - g.ZoneItemY(j)),
                  34 - 1e-3);
    }
  }
}

// A placement whose first candidate lies exactly at the least distance from
// an earlier object is accepted; one float step closer, it is drawn again.
TEST(Placement, AcceptsACandidateAtExactlyTheLeastDistance) {
  struct Case {
    const char* what;
    bool snow;         // SNOW(1, 1) with radius SnowRadius(1) = 14, else DTREE(1, 1)
    float earlier_r;   // radius of work-list object 1
    float least;       // least centre distance
  };
  for (const Case& c : {Case{"stone by stone", false, 10, 10 + 10 + 20}, Case{"stone by pond", false, 34, 34 + 10 + 20},
                        Case{"snow by stone", true, 10, 10 + 14}, Case{"snow by pond", true, 34, 34 + 14}}) {
    for (bool closer : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (closer ? ", a step closer" : ", exactly"));
      const float r = c.snow ? 14 : 10;
      const float lo_x = 80 + r + 1, hi_x = 540 - r - 1, lo_y = 16 + r + 1, hi_y = 416 - r - 1;
      // A seed whose first candidate leaves y + least exactly representable.
      uint32_t seed = 204;
      float x = 0, y = 0;
      for (;; ++seed) {
        Lcg lcg{seed};
        x = lo_x + (hi_x - lo_x) * lcg.next();
        y = lo_y + (hi_y - lo_y) * lcg.next();
        if ((y + c.least) - y == c.least && y + c.least < 1000) break;
      }
      test::GameOnHeadless t;
      Game& g = t.g;
      g.MoverX(1) = x;
      g.MoverY(1) = closer ? std::nextafter(y + c.least, 0.0f) : y + c.least;
      g.MoverR(1) = c.earlier_r;
      t.h.layer.random.seed = seed;
      if (c.snow) SNOW(g, 1, 1);
      else DTREE(g, 1, 1);
      if (closer) {
        EXPECT_FALSE(g.MoverX(2) == x && g.MoverY(2) == y);
        EXPECT_GE(std::hypot(double(g.MoverX(2)) - g.MoverX(1), double(g.MoverY(2)) - g.MoverY(1)), c.least - 1e-3);
      } else {
        EXPECT_EQ(g.MoverX(2), x);
        EXPECT_EQ(g.MoverY(2), y);
      }
      EXPECT_EQ(g.MoverR(2), r);
    }
  }
}

// The gardens are bit-identical wherever the game runs only if the pond's
// cosines and sines are: the layout rounds the double functions to single
// precision (machine/trig.h), which must give the correctly rounded single
// value for every angle 2 x 3.14159 x random that PZONE can draw.
TEST(PondZone, EveryAngleItCanDrawHasTheCorrectlyRoundedCosineAndSine) {
  const float two_pi = 2 * 3.14159f;
  long misses = 0;
  for (uint32_t bits = 1; bits < (1u << 23); ++bits) {
    const float theta = two_pi * (static_cast<float>(bits) / 8388608.0f);
    misses += cos_single(theta) != static_cast<float>(std::cos(static_cast<long double>(theta)));
    misses += sin_single(theta) != static_cast<float>(std::sin(static_cast<long double>(theta)));
  }
  EXPECT_EQ(misses, 0);
}
