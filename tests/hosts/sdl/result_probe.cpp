// The end of a whole game in the real window, as the program reaches it:
// gardens 1 to 3 of the layouts from the start seed, side A ahead by 2 coins
// to 1, then the game's own end of the last garden (the panel, the trees, the
// key prompt). After that key a new game starts, and a second key ends the
// probe. What the window's host makes of the result (the title, standard
// output) is what result_test.sh looks at.
#include "garden/layout.h"
#include "machine/layer.h"
#include "hosts/sdl/backend.h"
#include "shell/end_garden.h"
#include "shell/game_start.h"
#include "state/helpers.h"
#include "state/state.h"

using namespace topiary;

int main() {
  return run_with_window([](Layer& io) {
    Game g(io);
    set_startup_values(g);
    SETFD(g, g.FieldCount, g.ObjectCount);
    start_game(g);
    while (g.FieldNo < g.FieldCount) start_garden(g);
    g.SideScore(1) = 2;
    g.SideScore(2) = 1;
    g.CoinsThisField = g.CoinNumber;
    end_garden(g);  // ends on the key prompt's key
    start_game(g);
    ANYKEY(g);
    return 0;
  });
}
