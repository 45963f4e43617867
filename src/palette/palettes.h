// The fixed palette sets: the menu's bright colours, their rotation for the
// demonstration, and the palettes of the three gardens. A register change
// alters only later drawing, so each set is loaded before its picture.
#pragma once

namespace topiary {

struct Game;

// The seven bright registers (ColourMap16(1..7)) back to their start-up colours.
void PALET0(Game& g);
// The seven bright registers rotated by P places from the start-up order.
void PALET1(Game& g, const float& P);
// The garden scene: registers 0..14; 15 keeps its value.
void PALET2(Game& g);
// Garden 1: registers 8..12 light pinks.
void PALETS(Game& g);
// Garden 3: registers 4..12 an orange-to-yellow ramp.
void PALETM(Game& g);

}  // namespace topiary
