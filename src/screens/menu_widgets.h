// The two keyboard widgets of the main menu: a framed vertical list moved
// with Up and Down, and a row of choices moved with Left and Right. Both
// return only on Enter, with a choice always taken.
#pragma once

namespace topiary {

struct Game;

// Clears the screen and draws MenuText(1..n) in a framed panel under the
// heading, items from text column `column` (counted from 1) on the n rows
// under `row`, the panel `width` columns wide. Returns the item taken with
// Enter in `choice`, which on entry is the item highlighted first.
void FMENU1(Game& g, const float& column, const float& row, const float& width, const float& n, float& choice);

// ChoiceText(1..n) side by side on text row `row`, the first at raw column
// `column0`, `step` columns apart, over whatever the screen shows. `result`
// holds the highlighted choice from `start` on, and the one taken with Enter
// on return.
void HMENU(Game& g, const float& column0, const float& row, const float& step, const float& n, const float& start,
           float& result);

}  // namespace topiary
