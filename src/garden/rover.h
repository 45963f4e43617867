// The rover: moving figure 1, a single ring.
#pragma once

namespace topiary {

struct Game;

// MoverR(1) = RoverRadius, then the ring of radius MoverR(1) - 1 in
// MoverColour(1) at (MoverX(1), MoverY(1)).
void KAO(Game& g);
// The same ring in colour 0, with the radius as it stands.
void DKAO(Game& g);

}  // namespace topiary
