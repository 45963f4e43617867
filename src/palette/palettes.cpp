/*
 * Loads sets of palette registers through g.io, the seven mapped ones by colour code and the
 * others by red, green and blue. Each function writes just its own registers, so the rest keep
 * what an earlier set gave them.
 */
#include "palette/palettes.h"

#include "machine/layer.h"
#include "state/state.h"

namespace topiary {
namespace {

struct Level {
  int n, red, green, blue;
};

}  // namespace

void PALET0(Game& g) {
  for (float k = 1; k <= 7; ++k) g.io.set_palette_code(to_whole16(g.ColourMap16(k)), to_whole16(g.ColourMap8(k)));
}

void PALET1(Game& g, const float& P) {
  Table<float, 8> RotatedCodes;  // built afresh on every call
  const float d = P - 1;
  for (float k = 1; k <= 7; ++k) {
    // The modulo works from 0 and the map from 1, hence the + 1. With P = 3, register entry 1
    // takes colour 4 and entry 6 takes (8 mod 7) + 1 = 2; P = 7 gives the start-up order again.
    const float m = static_cast<float>(int_mod(k + d, 7) + 1);
    RotatedCodes(k) = g.ColourMap8(m);
  }
  for (float k = 1; k <= 7; ++k) g.io.set_palette_code(to_whole16(g.ColourMap16(k)), to_whole16(RotatedCodes(k)));
}

void PALET2(Game& g) {
  // In this order; register 15 is left alone.
  static const Level levels[15] = {
      {0, 60, 60, 0},    {1, 0, 0, 140},    {2, 0, 140, 0},    {3, 0, 250, 0},    {4, 0, 255, 0},
      {5, 0, 220, 0},    {8, 0, 180, 0},    {6, 50, 255, 0},   {7, 0, 255, 50},   {9, 100, 255, 0},
      {10, 0, 255, 100}, {11, 150, 255, 0}, {12, 0, 255, 150}, {13, 0, 135, 150}, {14, 150, 150, 150},
  };
  for (const Level& l : levels) g.io.set_palette_rgb(l.n, l.red, l.green, l.blue);
}

void PALETS(Game& g) {
  static const Level levels[5] = {
      {8, 250, 200, 250}, {9, 250, 190, 250}, {10, 250, 180, 250}, {11, 250, 170, 250}, {12, 250, 160, 250},
  };
  for (const Level& l : levels) g.io.set_palette_rgb(l.n, l.red, l.green, l.blue);
}

void PALETM(Game& g) {
  // Green climbs by 25 a register, from 55 at 4 to exactly 255 at 12.
  for (float i = 4; i <= 12; ++i) g.io.set_palette_rgb(to_whole16(i), 255, to_whole16(55 + 25 * (i - 4)), 0);
}

}  // namespace topiary
