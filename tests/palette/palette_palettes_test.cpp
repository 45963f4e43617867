// The palette sets and how they combine as the menu, the gardens and the
// demonstration load them one after another.
#include <gtest/gtest.h>

#include <array>

#include "garden_fixture.h"
#include "palette/palettes.h"

using namespace topiary;
using test::GameOnHeadless;

namespace {

using Palette = std::array<Rgb, 16>;

// Registers of the seven bright colours, and their start-up colours.
constexpr int kBright[7] = {3, 9, 11, 5, 7, 13, 15};
const Rgb kBlue = rgb(0, 0, 255), kGreen = rgb(0, 255, 0), kCyan = rgb(0, 255, 255), kRed = rgb(255, 0, 0),
          kMagenta = rgb(255, 0, 255), kYellow = rgb(255, 255, 0), kWhite = rgb(255, 255, 255);

}  // namespace

TEST(Palettes, EachGardenOfAGameGetsItsOwnSet) {
  GameOnHeadless t;
  Game& g = t.g;
  Palette& registers = t.h.layer.screen.palette;
  registers[15] = rgb(1, 2, 3);  // PALET2 leaves register 15 alone

  PALET2(g);  // game start
  const Palette game = registers;
  // The colours a player sees on every garden: floor, backdrop, wall band, stones.
  EXPECT_EQ(game[0], rgb(60, 60, 0));
  EXPECT_EQ(game[1], rgb(0, 0, 140));
  EXPECT_EQ(game[2], rgb(0, 140, 0));
  EXPECT_EQ(game[14], rgb(150, 150, 150));
  EXPECT_EQ(game[15], rgb(1, 2, 3));

  PALETS(g);  // garden 1: pinks in 8..12, nothing else
  EXPECT_EQ(registers[8], rgb(250, 200, 250));
  EXPECT_EQ(registers[12], rgb(250, 160, 250));
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 15}) EXPECT_EQ(registers[static_cast<size_t>(i)], game[static_cast<size_t>(i)]) << i;

  PALET2(g);  // garden 2: the pinks undone
  EXPECT_EQ(registers, game);

  PALETM(g);  // garden 3: orange to yellow in 4..12, nothing else
  EXPECT_EQ(registers[4], rgb(255, 55, 0));
  EXPECT_EQ(registers[8], rgb(255, 155, 0));
  EXPECT_EQ(registers[12], rgb(255, 255, 0));
  for (int i : {0, 1, 2, 3, 13, 14, 15}) EXPECT_EQ(registers[static_cast<size_t>(i)], game[static_cast<size_t>(i)]) << i;
}

TEST(Palettes, Palet0AfterAGardenRestoresOnlyTheBrightRegisters) {
  GameOnHeadless t;
  Palette& registers = t.h.layer.screen.palette;
  PALET2(t.g);
  PALETM(t.g);
  Palette before = registers;
  PALET0(t.g);
  // 4, 6, 8, 10 and 12 stay on the ramp, 0..2 and 14 keep the garden's levels.
  for (int n : {0, 1, 2, 4, 6, 8, 10, 12, 14}) EXPECT_EQ(registers[static_cast<size_t>(n)], before[static_cast<size_t>(n)]) << n;
  EXPECT_EQ(registers[4], rgb(255, 55, 0));
  EXPECT_EQ(registers[12], rgb(255, 255, 0));
  const Rgb want[7] = {kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(registers[static_cast<size_t>(kBright[k])], want[k]) << kBright[k];
}

TEST(Palettes, Palet1RotatesFromTheStartUpOrderAndPalet0UndoesIt) {
  GameOnHeadless t;
  Palette& registers = t.h.layer.screen.palette;
  const Palette initial = registers;
  auto bright = [&] {
    std::array<Rgb, 7> out;
    for (int k = 0; k < 7; ++k) out[static_cast<size_t>(k)] = registers[static_cast<size_t>(kBright[k])];
    return out;
  };
  PALET1(t.g, 1);
  EXPECT_EQ(bright(), (std::array<Rgb, 7>{kGreen, kCyan, kRed, kMagenta, kYellow, kWhite, kBlue}));
  PALET1(t.g, 2);  // two places from the start-up order, not three
  EXPECT_EQ(bright(), (std::array<Rgb, 7>{kCyan, kRed, kMagenta, kYellow, kWhite, kBlue, kGreen}));
  PALET1(t.g, 3);
  EXPECT_EQ(bright(), (std::array<Rgb, 7>{kRed, kMagenta, kYellow, kWhite, kBlue, kGreen, kCyan}));
  PALET0(t.g);
  EXPECT_EQ(registers, initial);
}

TEST(Palettes, TextKeepsItsFixedColoursUnderAGardenPalette) {
  GameOnHeadless t;
  Layer& io = t.h.layer;
  PALET2(t.g);
  PALETM(t.g);
  io.fill_box(0, 0, 639, 431, 4);
  io.set_cursor(0, 0);
  io.set_text_colour(15);
  io.print_text(" ", Ending::none);  // reverse video: a white cell
  io.set_text_colour(7);
  EXPECT_EQ(t.h.at(3, 422), kWhite);
  EXPECT_EQ(t.h.at(12, 422), rgb(255, 55, 0));  // the next cell shows the box
}
