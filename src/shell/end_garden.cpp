/*
 * Plays the closing sequence of a garden as a fixed series of drawing steps and timed pauses. The
 * score panel, the trees and their growth come first for every garden; only then does the path
 * split, with the last garden also announcing the result.
 */
#include "shell/end_garden.h"

#include <cstdint>
#include <string>

#include "garden/rover.h"
#include "garden/trees.h"
#include "machine/convert.h"
#include "machine/layer.h"
#include "screens/play_screen.h"
#include "state/helpers.h"
#include "state/numbering.h"

namespace topiary {
namespace {

std::string coins(int n) { return std::to_string(n) + (n == 1 ? " coin" : " coins"); }

// "Side A won the game, 5 coins to 4." or "The game is a draw, 3 coins each."
std::string result_text(const Game& g) {
  // The scores are held as floats; as integers they print without decimals.
  const int a = to_whole16(g.SideScore(1)), b = to_whole16(g.SideScore(2));
  if (a == b) return "The game is a draw, " + coins(a) + " each.";
  return std::string(a > b ? "Side A" : "Side B") + " won the game, " + coins(a > b ? a : b) + " to " +
         std::to_string(a > b ? b : a) + ".";
}

}  // namespace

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
  // The place is set before the split, so it is in force during either key prompt.
  g.io.set_place(last_garden(g) ? std::string("at the end of the game")
                                : "at the end of garden " + std::to_string(to_whole16(g.FieldNo)));
  if (last_garden(g)) {
    SCORE(g);
    // The result goes out before the prompt, so that it is known while the program waits.
    g.io.announce_result(result_text(g));
    ANYKEY(g);
    return;
  }
  WAIT1(g, before_prompt);
  ANYKEY(g);
}

}  // namespace topiary
