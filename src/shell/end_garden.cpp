/*
 * Steps through a garden's closing sequence in a fixed order with pauses between; the objects'
 * states decide which stones get a tree, and the garden number decides which of the two endings
 * runs.
 */
#include "shell/end_garden.h"

#include <cstdint>

#include "garden/rover.h"
#include "garden/trees.h"
#include "screens/play_screen.h"
#include "state/helpers.h"
#include "state/numbering.h"

namespace topiary {

void end_garden(Game& g) {
  static const int32_t before_trees = 500, before_growth = 1000, before_prompt = 2000;
  SCORE(g);
  WAIT1(g, before_trees);
  DKAO(g);
  // Coin stones keep showing their coin.
  for (float k = first_plain_stone(g); k <= kLastStone; ++k)
    if (g.ObjState(k) == 1) TREE(g, k);
  WAIT1(g, before_growth);
  GROW2(g);
  if (last_garden(g)) {
    SCORE(g);
    ANYKEY(g);
    return;
  }
  WAIT1(g, before_prompt);
  ANYKEY(g);
}

}  // namespace topiary
