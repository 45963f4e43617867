// The title emblem in its three styles, the zoom that opens the title screen
// and the demonstration ring after it.
#pragma once
#include <string>

namespace topiary {

struct Game;

// The emblem of size r centred at (x, y) in colour c: a body and two spots
// towards its left, all at aspect 0.5.
void MOSX(Game& g, const float& c, const float& x, const float& y, const float& r);   // filled, dark spots
void MOSX1(Game& g, const float& c, const float& x, const float& y, const float& r);  // outline
void MOSX2(Game& g, const float& c, const float& x, const float& y, const float& r);  // outline, filled spots

// The emblem grows through eight sizes in the middle of the screen, each
// frame erased after its pause; the largest stays, with `text` inside it.
void FZMMS(Game& g, const float& c, const std::string& text);

// Three passes of 45 small emblems round a ring in the seven bright colours,
// the bright registers rotated after each pass and restored at the end.
void DEMOS(Game& g);

}  // namespace topiary
