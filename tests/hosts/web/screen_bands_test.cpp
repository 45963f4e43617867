// The browser's picture is redone only in the bands of the screen whose
// stamps changed: after any drawing, the kept picture must equal the whole
// screen composed afresh, whatever screen or copy it was last taken from.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "machine/screen.h"
#include "hosts/web/frame.h"

using namespace topiary;

namespace {

constexpr size_t kPixels = static_cast<size_t>(Screen::kWidth) * Screen::kHeight;

// The whole screen as canvas bytes, composed from nothing.
std::vector<uint8_t> fresh_rgba(const Screen& s) {
  std::vector<Rgb> image(kPixels);
  s.compose(image.data());
  std::vector<uint8_t> out(kPixels * 4);
  for (size_t i = 0; i < kPixels; ++i) {
    out[i * 4] = uint8_t(image[i] >> 16);
    out[i * 4 + 1] = uint8_t(image[i] >> 8);
    out[i * 4 + 2] = uint8_t(image[i]);
    out[i * 4 + 3] = 0xFF;
  }
  return out;
}

bool same_picture(CanvasFrame& frame, const Screen& s) {
  const uint8_t* kept = frame.take(s);
  return std::memcmp(kept, fresh_rgba(s).data(), kPixels * 4) == 0;
}

const uint16_t kGlyph[Screen::kCellH] = {0xFFFF, 0x8001, 0x4002, 0x2004, 0x1008, 0x0810, 0x0420, 0x0240, 0x0180,
                                         0x0180, 0x0240, 0x0420, 0x0810, 0x1008, 0x2004, 0x4002, 0x8001, 0xFFFF};

// One drawing operation of every kind the screen has, chosen by `kind`.
void draw(Screen& s, std::mt19937& random, int kind) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const Rgb colour = rgb(pick(256), pick(256), pick(256));
  switch (kind) {
    case 0: s.fill_span(pick(Screen::kHeight + 20) - 10, pick(700) - 30, pick(700) - 30, colour); break;
    case 1: {
      const int top = pick(Screen::kHeight), left = pick(Screen::kWidth);
      s.fill_rect(left, top, left + pick(200), top + pick(60), colour);
      break;
    }
    case 2: s.paint_glyph(pick(Screen::kColumns), pick(Screen::kRows), kGlyph, pick(2) ? 8 : 16, pick(16)); break;
    case 3: s.restore_cell(pick(Screen::kColumns), pick(Screen::kRows)); break;
    case 4: s.scroll_text(); break;
    case 5: s.drop_overlays(); break;
    default: s.clear_all(); break;
  }
}

}  // namespace

TEST(CanvasBands, TheKeptPictureFollowsEveryKindOfDrawing) {
  std::mt19937 random(20261219);
  Screen s;
  CanvasFrame frame;
  ASSERT_TRUE(same_picture(frame, s));
  EXPECT_EQ(frame.changed_bands(), (1u << Screen::kBands) - 1) << "the first picture is whole";
  for (int i = 0; i < 1500; ++i) {
    // Whole clears and scrolls seldom, as in the game: most pictures change
    // a few bands.
    const int kind = static_cast<int>(random() % 40);
    draw(s, random, kind < 14 ? 0 : kind < 26 ? 1 : kind < 34 ? 2 : kind < 37 ? 3 : kind - 33);
    if (random() % 5 == 0) {
      ASSERT_TRUE(same_picture(frame, s)) << "after operation " << i;
    }
  }
  ASSERT_TRUE(same_picture(frame, s));
}

TEST(CanvasBands, OnlyTheBandsDrawnInAreRedone) {
  Screen s;
  CanvasFrame frame;
  frame.take(s);
  struct Case {
    const char* what;
    void (*op)(Screen&);
    uint32_t bands;
  } cases[] = {
      {"one row", [](Screen& x) { x.fill_span(40, 10, 20, rgb(1, 2, 3)); }, 1u << 2},
      {"a box across two bands", [](Screen& x) { x.fill_rect(0, 17, 639, 18, rgb(9, 9, 9)); }, 0b11u},
      {"a glyph", [](Screen& x) { x.paint_glyph(5, 23, kGlyph, 8, 7); }, 1u << 23},
      {"a cell restored", [](Screen& x) { x.restore_cell(79, 10); }, 1u << 10},
      {"a row off the screen", [](Screen& x) { x.fill_span(Screen::kHeight, 0, 639, rgb(1, 1, 1)); }, 0},
      {"a scroll", [](Screen& x) { x.scroll_text(); }, (1u << Screen::kBands) - 1},
  };
  for (const Case& c : cases) {
    c.op(s);
    EXPECT_TRUE(same_picture(frame, s)) << c.what;
    EXPECT_EQ(frame.changed_bands(), c.bands) << c.what;
  }
  frame.take(s);
  EXPECT_EQ(frame.changed_bands(), 0u) << "nothing drawn, nothing redone";
}

TEST(CanvasBands, AFrameMovedToAnotherScreenOrACopyRedoesWhatDiffers) {
  std::mt19937 random(7);
  Screen a, b;
  for (int i = 0; i < 200; ++i) draw(a, random, i % 4);
  for (int i = 0; i < 200; ++i) draw(b, random, i % 4);
  CanvasFrame frame;
  ASSERT_TRUE(same_picture(frame, a));
  ASSERT_TRUE(same_picture(frame, b));
  // A copy is the same picture at first; after its own drawing it differs
  // from the original, and the frame must tell them apart both ways.
  // Both then draw the same row in different colours, the one change each
  // has made since the copy.
  Screen copy = a;
  ASSERT_TRUE(same_picture(frame, copy));
  copy.fill_span(100, 0, 639, rgb(1, 0, 0));
  a.fill_span(100, 0, 639, rgb(0, 1, 0));
  ASSERT_TRUE(same_picture(frame, a));
  ASSERT_TRUE(same_picture(frame, copy));
  b = copy;
  b.fill_span(100, 0, 639, rgb(0, 0, 1));
  copy.fill_span(100, 0, 639, rgb(1, 1, 0));
  ASSERT_TRUE(same_picture(frame, copy));
  ASSERT_TRUE(same_picture(frame, b));
  // Screens made later, at the same place, are new screens too.
  for (int i = 0; i < 3; ++i) {
    auto fresh = std::make_unique<Screen>();
    ASSERT_TRUE(same_picture(frame, *fresh));
    draw(*fresh, random, 1);
    ASSERT_TRUE(same_picture(frame, *fresh));
  }
}
