// The main menu: start a game, the three settings, new layouts, End.
#pragma once

namespace topiary {

struct Game;

// The menu loop. After every game, setting and layout change it comes back
// with the item just used highlighted; it leaves only by ending the
// program (ProgramEnd) through End.
void main_menu(Game& g);

}  // namespace topiary
