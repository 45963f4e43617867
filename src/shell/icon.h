// The game's icon, drawn by the game itself: the title emblem (MOSX in the
// title colour) as the title screen shows it, on its black square with
// rounded corners, scaled down by area averaging. The desktop entry's icons
// (drawn at build time) and the window's (at run time) both come from here.
#pragma once
#include <vector>

namespace topiary {

// The square the icon is cut from is the plane's full height.
inline constexpr int kIconSourceSize = 432;

// size x size RGBA bytes, top row first, alpha not premultiplied. `size`
// from 16 to kIconSourceSize; throws std::invalid_argument otherwise.
std::vector<unsigned char> draw_icon(int size);

}  // namespace topiary
